/*
 * Extends a finished WAV or RF64 file with more chunks and corrects the size its header gives.
 * AppendChunks reads the header back to learn the kind of file, lays out the chunks through
 * RiffChunkBytes and writes through WriteAt, which moves the descriptor's one file position.
 */
#include "files/ChunksAfterSamples.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
void AppendLittle(std::string& bytes, std::uint64_t number, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(number >> (8 * i) & 0xFF);
}

// Writes all the bytes, however many each write takes; false with errno set.
bool WriteAt(int descriptor, std::int64_t offset, const std::string& bytes)
{
    if (wxSeek(descriptor, static_cast<wxFileOffset>(offset), wxFromStart) !=
        static_cast<wxFileOffset>(offset))
        return false;
    // A write may take fewer bytes than asked, so the loop goes on from done; a write of zero
    // bytes counts as failure, or the loop might never end.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = wxWrite(descriptor, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

wxString SystemError(const wxString& what)
{
    const int error = errno;
    return what + ": " + wxSysErrorMsgStr(error);
}
} // namespace

std::string RiffChunkBytes(const std::vector<RiffChunk>& chunks)
{
    std::string bytes;
    for (const RiffChunk& chunk : chunks) {
        bytes += chunk.id;
        AppendLittle(bytes, chunk.data.size(), 4);
        bytes += chunk.data;
        // The pad byte stays out of the size field: 3 bytes of data give size 3 but take 12 bytes
        // in all.
        if (chunk.data.size() % 2 != 0)
            bytes += '\0';
    }
    return bytes;
}

Problem AppendChunks(int descriptor, const std::vector<RiffChunk>& chunks)
{
    const wxFileOffset end = wxSeek(descriptor, 0, wxFromEnd);
    char head[28] = {};
    if (end == wxInvalidOffset || wxSeek(descriptor, 0, wxFromStart) != 0 ||
        wxRead(descriptor, head, sizeof head) != static_cast<ssize_t>(sizeof head))
        return SystemError("cannot read its header back");
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0 && std::memcmp(head + 12, "ds64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0)
        return wxString("libsndfile did not write a RIFF header");
    // The samples may end on an odd byte, and every chunk starts on an even one.
    std::string bytes(static_cast<size_t>(end % 2), '\0');
    bytes += RiffChunkBytes(chunks);
    // The RIFF size leaves out the 8 bytes of id and size before it: a file of 1001 bytes that
    // gains 13 gets 1006.
    const std::int64_t riffSize = static_cast<std::int64_t>(end) + bytes.size() - 8;
    if (!rf64 && riffSize > 0xFFFFFFFFLL)
        return wxString("its chunks would take it past the 4 GiB a WAV file can hold");
    std::string size;
    AppendLittle(size, static_cast<std::uint64_t>(riffSize), rf64 ? 8 : 4);
    // The size goes last, so a failure while appending leaves the header's old size standing.
    if (!WriteAt(descriptor, end, bytes) || !WriteAt(descriptor, rf64 ? 20 : 4, size))
        return SystemError("cannot write its chunks");
    return {};
}
