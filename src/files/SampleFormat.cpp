/*
 * Reads a part's format through libsndfile and answers what can be done with it: whether two parts
 * fit together, whether samples can be copied as stored, and whether a stem format can hold them.
 * The refusals and differences come back as text built on SampleTypeName, with empty text for no
 * objection. Nothing is kept between calls; the file is opened only in ReadPartFormat.
 */
#include "files/SampleFormat.h"

#include "files/SoundFile.h"

#include <wx/filename.h>

namespace {
bool IsWavFamily(Container container)
{
    switch (container) {
    case Container::Wav:
    case Container::WavExtensible:
    case Container::Rf64:
    case Container::W64:
        return true;
    default:
        return false;
    }
}

// Wanted only for containers outside the WAV family, so the default covers the rest of those.
wxString ContainerName(Container container)
{
    switch (container) {
    case Container::Aiff:
        return "an AIFF file";
    case Container::Au:
        return "an AU file";
    case Container::Caf:
        return "a CAF file";
    default:
        return "a file that is no WAV file";
    }
}
} // namespace

Checked<PartFormat, wxString> ReadPartFormat(const wxString& path)
{
    SoundFile file;
    const Checked<PartFormat, wxString> opened = file.OpenToRead(path);
    if (!opened.Ok())
        return "cannot read " + wxFileName(path).GetFullName() + ": " + opened.Why();
    return opened.Value();
}

// Gives the first difference only, in the order rate, channels, samples. Length and container are
// left out, so a WAV and an RF64 part can belong together.
wxString FormatDifference(const PartFormat& first, const PartFormat& other)
{
    if (other.sampleRate != first.sampleRate)
        return wxString::Format("%d Hz instead of %d Hz", other.sampleRate, first.sampleRate);
    if (other.channels != first.channels)
        return wxString::Format("%d channels instead of %d", other.channels, first.channels);
    // The names are compared as well because all types without a value of their own share
    // SampleType::Other and differ only in otherTypeName.
    const wxString otherType = SampleTypeName(other.format);
    const wxString firstType = SampleTypeName(first.format);
    if (other.format.type != first.format.type || other.format.order != first.format.order ||
        otherType != firstType)
        return otherType + " samples instead of " + firstType;
    return wxString();
}

// Three conditions must hold: a fixed sample size, little-endian order and a container of the WAV
// family. CopyRefusal relies on this for its verdict.
bool CanCopySamples(const SampleFormat& format)
{
    return BytesPerSample(format.type) != 0 && format.order == ByteOrder::Little &&
           IsWavFamily(format.container);
}

Problem CopyRefusal(const wxString& path, const SampleFormat& format)
{
    if (CanCopySamples(format))
        return {};
    wxString refusal =
        wxFileName(path).GetFullName() + ": cannot copy " + SampleTypeName(format) + " samples";
    // The container is named only when it is part of the trouble; a WAV file with, say, ADPCM
    // samples is refused for its samples alone.
    if (!IsWavFamily(format.container))
        refusal += " from " + ContainerName(format.container);
    return refusal;
}

Problem StemFormatRefusal(const wxString& path, const SampleFormat& format, StemFormat stemFormat)
{
    // 32-bit integer samples are taken when their lowest byte is zero
    // throughout, which only reading them tells.
    const bool flacStores = format.type == SampleType::U8 || format.type == SampleType::Int16 ||
                            format.type == SampleType::Int24 || format.type == SampleType::Int32;
    // WAV stems are never refused here, whatever the samples; for FLAC, float, double and other
    // types are.
    if (stemFormat == StemFormat::Wav || flacStores)
        return {};
    return wxFileName(path).GetFullName() + " holds " + SampleTypeName(format) +
           " samples, which FLAC cannot store: it stores integer samples of up to 24 bits; "
           "write the stems as WAV";
}

wxString SampleTypeName(const SampleFormat& format)
{
    wxString name;
    switch (format.type) {
    case SampleType::Float:
        name = "32-bit float";
        break;
    case SampleType::Double:
        name = "64-bit float";
        break;
    case SampleType::Other:
        name = format.otherTypeName;
        break;
    default:
        // The width comes from the byte size: 3 bytes make "24-bit integer".
        name = wxString::Format("%d-bit integer", BytesPerSample(format.type) * 8);
    }
    if (format.order == ByteOrder::Big)
        name += " big-endian";
    return name;
}

// 1000 frames of 2 channels at 3 bytes make 6000 bytes; types of no fixed size give 0.
std::int64_t SampleDataBytes(const PartFormat& format)
{
    return format.frames * format.channels * BytesPerSample(format.format.type);
}
