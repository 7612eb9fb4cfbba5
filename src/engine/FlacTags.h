#pragma once

#include "files/Problem.h"

#include <sndfile.h>
#include <wx/string.h>

#include <optional>
#include <string>
#include <vector>

// libsndfile writes FLAC's Vorbis comments under ten names of its own
// (title, comment, date, genre...). Tags of other names take the place of
// one of them: libsndfile writes it with a placeholder just as long as
// those tags together, which they are written over once the file is
// closed, leaving a Vorbis comment block of the same length.

// The name libsndfile writes the placeholder under.
constexpr int kPlaceholderString = SF_STR_GENRE;

// The placeholder for these tags, each "NAME=value"; none when they are too
// short together to stand in for a whole comment.
std::optional<std::string> TagPlaceholder(const std::vector<std::string>& tags);

// Writes the tags over the placeholder in the closed FLAC file open for
// writing at descriptor; the reason when it cannot.
Problem FillTagPlaceholder(int descriptor, const std::vector<std::string>& tags);
