#pragma once

#include "core/Profile.h"
#include "platform/Refusal.h"

#include <wx/string.h>

#include <optional>
#include <vector>

// A profile as the editor shows it: rows of an output name and the channels
// it takes, each with the comment lines that stood before it.
struct ProfileRow
{
    wxString name;
    wxString channels;
    wxString comments; // whole lines, each ending in a line break
};

struct ProfileRows
{
    std::vector<ProfileRow> rows;
    wxString trailingComments; // after the last row
};

// A profile file's lines as the profile reader decodes them, each ending in
// a line break; empty when it cannot be read.
wxString ReadProfileText(const wxString& path);

// A profile's text split into rows; the comment lines travel with the row
// after them, so that a profile saved again keeps them where they were.
ProfileRows RowsOfProfile(const wxString& text);

// The usual profile form: each row's comments, then "name, channels".
// Rows left blank are left out.
wxString ProfileTextOf(const ProfileRows& profile);

// True when the row has neither a name nor channels: it is not saved.
bool IsBlankRow(const ProfileRow& row);

// Why one row would not be split as it reads, in the command line's words
// for a profile line ("not a plain file name: ...", "not a remix
// specification: ..."), or because the profile form would read the line
// otherwise (a comma in the name or the channels); none when it is fine.
// White space around the name and the channels is not part of them. With a
// recording (its first part's file name and channel count), a channel it
// lacks is refused as a split refuses it.
std::optional<Refusal> CheckRow(const ProfileRow& row, const wxString& recording = wxString(),
                                int recordingChannels = 0);

// The rows checked together: the first row that is refused, its line the
// row's number (from 1), or two rows writing the same output ("rows 1 and 3
// both write Kick.wav"), letter case ignored as cards ignore it; a profile
// of blank rows only has no entries.
std::optional<Refusal> CheckRows(const std::vector<ProfileRow>& rows);

// A profile file checked as the command line checks its lines before a
// split, so that it is known good before it joins the list: refused,
// naming the file and the line (Refusal::LocatedText), when it cannot be
// read, has no entries, or has a line a split would refuse.
std::optional<Refusal> CheckProfileFile(const wxString& path);

// A profile's name as its file is named: refused unless name.txt is a
// plain file name.
std::optional<Refusal> CheckProfileName(const wxString& name);

// Writes text as the profile name into folder (made when missing), UTF-8,
// under a temporary name first: an earlier file of that name stays as it
// was until the new one is complete.
std::optional<Refusal> SaveProfile(const wxString& folder, const wxString& name,
                                   const wxString& text);
