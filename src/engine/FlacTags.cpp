/*
 * Replaces the placeholder comment of a finished FLAC file with the real tags, in place, so that
 * nothing after it moves. TagPlaceholder sizes the value to be written beforehand;
 * FillTagPlaceholder works the same value out again from the tags, so both need the same ones. It
 * then reads the head of the file, walks its metadata blocks to the comments, and overwrites the
 * comment count and the placeholder's bytes.
 */
#include "engine/FlacTags.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
// How libsndfile names the placeholder's comment.
const std::string kPlaceholderName = "genre=";
// The stream's metadata comes first, well within these bytes.
constexpr size_t kHeadBytes = 64 << 10;
constexpr int kVorbisCommentBlock = 4;

std::uint32_t Little32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendLittle32(std::string& bytes, std::uint32_t number)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(number >> shift & 0xFF);
}

// Comments as a Vorbis comment block holds them: each its length, then it.
std::string Comments(const std::vector<std::string>& tags)
{
    std::string comments;
    for (const std::string& tag : tags) {
        AppendLittle32(comments, static_cast<std::uint32_t>(tag.size()));
        comments += tag;
    }
    return comments;
}

// Where, in the file's first bytes, the block counts its comments and
// where the placeholder's comment starts.
struct PlaceholderSpot
{
    // Both are offsets from the start of the file, since the head is read from byte 0, so they
    // serve for seeking unchanged.
    size_t countAt = 0;
    size_t commentAt = 0;
};

// at is where the block's body starts, and end must not pass the head's size. Each length is
// checked against end before the bytes it covers are read, so a block cut short gives none.
std::optional<PlaceholderSpot> FindInComments(const std::vector<unsigned char>& head, size_t at,
                                              size_t end, const std::string& comment)
{
    if (at + 4 > end)
        return std::nullopt;
    at += 4 + Little32(&head[at]); // past the vendor's name
    if (at + 4 > end)
        return std::nullopt;
    const size_t countAt = at;
    const std::uint32_t count = Little32(&head[at]);
    at += 4;
    for (std::uint32_t i = 0; i < count && at + 4 <= end; ++i) {
        const size_t length = Little32(&head[at]);
        if (at + 4 + length > end)
            return std::nullopt;
        // The whole comment must match, name and underscores, so a genre of another length or text
        // is passed over.
        if (length == comment.size() && std::memcmp(&head[at + 4], comment.data(), length) == 0)
            return PlaceholderSpot{countAt, at};
        at += 4 + length;
    }
    return std::nullopt;
}

std::optional<PlaceholderSpot> FindPlaceholder(const std::vector<unsigned char>& head,
                                               const std::string& comment)
{
    if (head.size() < 4 || std::memcmp(head.data(), "fLaC", 4) != 0)
        return std::nullopt;
    for (size_t at = 4; at + 4 <= head.size();) {
        // The top bit marks the last block and the other seven give its type: 0x84 is a final
        // block of type 4. The length is big-endian, unlike those inside the comments, and leaves
        // out these four header bytes.
        const bool last = (head[at] & 0x80) != 0;
        const int type = head[at] & 0x7F;
        const size_t length = static_cast<size_t>(head[at + 1]) << 16 |
                              static_cast<size_t>(head[at + 2]) << 8 | head[at + 3];
        at += 4;
        if (type == kVorbisCommentBlock)
            return FindInComments(head, at, std::min(at + length, head.size()), comment);
        if (last)
            break;
        at += length;
    }
    return std::nullopt;
}

bool WriteAt(int descriptor, size_t offset, const std::string& bytes)
{
    return wxSeek(descriptor, static_cast<wxFileOffset>(offset), wxFromStart) ==
               static_cast<wxFileOffset>(offset) &&
           wxWrite(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}
} // namespace

std::optional<std::string> TagPlaceholder(const std::vector<std::string>& tags)
{
    // A single tag of 9 bytes takes 4 + 9 = 13, so the value gets 13 - 4 - 6 = 3 underscores. No
    // tags give 0 bytes, hence none.
    const size_t bytes = Comments(tags).size();
    // The placeholder's comment, its length included, takes as many.
    if (bytes <= 4 + kPlaceholderName.size())
        return std::nullopt;
    return std::string(bytes - 4 - kPlaceholderName.size(), '_');
}

Problem FillTagPlaceholder(int descriptor, const std::vector<std::string>& tags)
{
    const std::optional<std::string> placeholder = TagPlaceholder(tags);
    if (!placeholder)
        return wxString("its tags are too short to take the placeholder's place");
    std::vector<unsigned char> head(kHeadBytes);
    const ssize_t read =
        wxSeek(descriptor, 0, wxFromStart) == 0 ? wxRead(descriptor, head.data(), head.size()) : -1;
    if (read < 0) {
        const int error = errno;
        return "cannot read its tags back: " + wxSysErrorMsgStr(error);
    }
    // A short file fills only part of the buffer; the search must not run on into the zeros behind
    // it.
    head.resize(static_cast<size_t>(read));
    const std::optional<PlaceholderSpot> spot =
        FindPlaceholder(head, kPlaceholderName + *placeholder);
    if (!spot)
        return wxString("libsndfile did not write its tags as expected");
    std::string count;
    // The tags replace one comment, so the count grows by one less than their number: 3 comments
    // and 2 tags make 4.
    AppendLittle32(count,
                   Little32(&head[spot->countAt]) + static_cast<std::uint32_t>(tags.size()) - 1);
    if (!WriteAt(descriptor, spot->countAt, count) ||
        !WriteAt(descriptor, spot->commentAt, Comments(tags))) {
        const int error = errno;
        return "cannot write its tags: " + wxSysErrorMsgStr(error);
    }
    return {};
}
