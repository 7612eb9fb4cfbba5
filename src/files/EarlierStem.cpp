/*
 * Tells whether a stem already on disk matches an expected format and length, cheapest checks
 * first: the header's fields are compared one by one, then the last frame is read. The first
 * mismatch ends the check and becomes the reason.
 */
#include "files/EarlierStem.h"

#include "files/SoundFile.h"

#include <vector>

wxString IncompleteStemReason(const wxString& path, const PartFormat& expected)
{
    SoundFile file;
    const Checked<PartFormat, wxString> opened = file.OpenToRead(path);
    if (!opened.Ok())
        return "it cannot be read: " + opened.Why();
    const PartFormat& found = opened.Value();
    if (found.sampleRate != expected.sampleRate)
        return wxString::Format("it is %d Hz, not %d Hz", found.sampleRate, expected.sampleRate);
    if (found.channels != expected.channels)
        return wxString::Format("it has %d channel(s), not %d", found.channels, expected.channels);
    // Only the sample type counts here; byte order and container are not compared.
    if (found.format.type != expected.format.type)
        return "it holds " + SampleTypeName(found.format) + " samples, not " +
               SampleTypeName(expected.format);
    if (found.frames != expected.frames)
        return wxString::Format("it holds %lld frames, not %lld",
                                static_cast<long long>(found.frames),
                                static_cast<long long>(expected.frames));
    // Without this an empty stem, complete as it is, would be asked for frame -1 below.
    if (expected.frames == 0)
        return wxString();
    // A header can promise what the file no longer holds.
    // libsndfile's int calls read every type, FLAC too.
    std::vector<int> frame(static_cast<size_t>(found.channels));
    // Frames count from 0, so the last of 1000 is frame 999.
    if (!file.SeekFrame(expected.frames - 1) || sf_readf_int(file.Handle(), frame.data(), 1) != 1)
        return "it ends before its last frame";
    return wxString();
}
