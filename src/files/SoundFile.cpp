/*
 * Wraps one open libsndfile handle at a time and translates between libsndfile's format words and
 * the program's own sample types. OpenToRead and Create both hand the new handle to Begin, which
 * fixes the frame size and the family of libsndfile calls that ReadFrames and WriteFrames then
 * pick by. Frames move only between a successful open and Close. Writing FLAC takes a detour
 * through WriteInts, which widens the samples a stretch at a time.
 */
#include "files/SoundFile.h"

#include "platform/FileAccess.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
SampleType TypeOf(int word)
{
    switch (word & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
        return SampleType::U8;
    case SF_FORMAT_PCM_16:
        return SampleType::Int16;
    case SF_FORMAT_PCM_24:
        return SampleType::Int24;
    case SF_FORMAT_PCM_32:
        return SampleType::Int32;
    case SF_FORMAT_FLOAT:
        return SampleType::Float;
    case SF_FORMAT_DOUBLE:
        return SampleType::Double;
    default:
        return SampleType::Other;
    }
}

// The reverse of TypeOf. Other gives 0, no subtype at all, which libsndfile refuses when a file is
// opened for writing, so Create returns false for it.
int SubtypeOf(SampleType type)
{
    switch (type) {
    case SampleType::U8:
        return SF_FORMAT_PCM_U8;
    case SampleType::Int16:
        return SF_FORMAT_PCM_16;
    case SampleType::Int24:
        return SF_FORMAT_PCM_24;
    case SampleType::Int32:
        return SF_FORMAT_PCM_32;
    case SampleType::Float:
        return SF_FORMAT_FLOAT;
    case SampleType::Double:
        return SF_FORMAT_DOUBLE;
    case SampleType::Other:
        break;
    }
    return 0;
}

// FLAC stores signed samples: unsigned bytes go in as signed ones. 32-bit
// samples go in as 24-bit ones, which libsndfile takes from the top bits of
// its ints: whole when the lowest byte is zero, which the writer checks.
int FlacSubtypeOf(SampleType type)
{
    if (type == SampleType::Int32)
        return SF_FORMAT_PCM_24;
    return type == SampleType::U8 ? SF_FORMAT_PCM_S8 : SubtypeOf(type);
}

int FileFormatOf(OutputType type, SampleType sampleType)
{
    switch (type) {
    case OutputType::Wav:
        return SF_FORMAT_WAVEX | SubtypeOf(sampleType);
    case OutputType::Flac:
        return SF_FORMAT_FLAC | FlacSubtypeOf(sampleType);
    case OutputType::WavOrRf64:
        break;
    }
    // WavOrRf64 lands here: the file starts as RF64, and Create asks for the turn into WAV.
    return SF_FORMAT_RF64 | SubtypeOf(sampleType);
}

// Little-endian samples of 1 to 3 bytes as the top bits of 32-bit ones,
// as libsndfile's int calls take them; unsigned bytes lose their offset.
void WidenSamples(SampleType type, const unsigned char* from, size_t count, std::int32_t* to)
{
    const int bytes = BytesPerSample(type);
    const std::uint32_t offset = type == SampleType::U8 ? 0x80000000u : 0;
    for (size_t i = 0; i < count; ++i, from += bytes) {
        std::uint32_t sample = 0;
        // The shift puts the last, highest byte in bits 24 to 31. The Int16 bytes 34 12 (hex) are
        // shifted by 16 and 24 and give 0x12340000.
        for (int b = 0; b < bytes; ++b)
            sample |= static_cast<std::uint32_t>(from[b]) << (32 - 8 * bytes + 8 * b);
        // Flipping the top bit turns unsigned into signed: the U8 midpoint 0x80 becomes 0, and
        // 0x00 becomes the lowest int. For the signed types offset is 0 and changes nothing.
        to[i] = static_cast<std::int32_t>(sample ^ offset);
    }
}

Container ContainerOf(int word)
{
    switch (word & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
        return Container::Wav;
    case SF_FORMAT_WAVEX:
        return Container::WavExtensible;
    case SF_FORMAT_RF64:
        return Container::Rf64;
    case SF_FORMAT_W64:
        return Container::W64;
    case SF_FORMAT_AIFF:
        return Container::Aiff;
    case SF_FORMAT_AU:
        return Container::Au;
    case SF_FORMAT_CAF:
        return Container::Caf;
    default:
        return Container::Other;
    }
}

wxString SubtypeName(int word)
{
    SF_FORMAT_INFO info{};
    info.format = word & SF_FORMAT_SUBMASK;
    // This command needs no open file, hence the null handle, and returns 0 on success. A subtype
    // libsndfile cannot name is shown by its number, so the name is not left blank.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0)
        return wxString(info.name);
    return wxString::Format("format 0x%04x", word & SF_FORMAT_SUBMASK);
}

// Byte order is a matter of the container unless the header says otherwise.
ByteOrder OrderOf(int word, SampleType type, Container container)
{
    switch (word & SF_FORMAT_ENDMASK) {
    case SF_ENDIAN_BIG:
        return ByteOrder::Big;
    case SF_ENDIAN_LITTLE:
        return ByteOrder::Little;
    }
    const bool bigByDefault =
        container == Container::Aiff || container == Container::Au || container == Container::Caf;
    // Without an endian flag a 24-bit AIFF counts as big-endian. U8 and Other, of 1 and 0 bytes,
    // count as little-endian even there, as a single byte has no order.
    return bigByDefault && BytesPerSample(type) > 1 ? ByteOrder::Big : ByteOrder::Little;
}

PartFormat FormatOf(const SF_INFO& info)
{
    PartFormat format;
    format.sampleRate = info.samplerate;
    format.channels = info.channels;
    format.frames = info.frames;
    format.format.type = TypeOf(info.format);
    format.format.container = ContainerOf(info.format);
    // Needs the type and container set just above. The recovery fields keep their defaults, and
    // dataOffset stays -1 until OpenToRead fills it in.
    format.format.order = OrderOf(info.format, format.format.type, format.format.container);
    if (format.format.type == SampleType::Other)
        format.format.otherTypeName = SubtypeName(info.format);
    return format;
}

} // namespace

Checked<PartFormat, wxString> SoundFile::OpenToRead(const wxString& path)
{
    Close();
    // libsndfile reads a descriptor it is given without a buffer of its own
    // and leaves it at the first frame once it has read the header, as it
    // does again after a seek to that frame: where the descriptor then
    // stands is where libsndfile found the samples.
    const int descriptor = Platform::OpenForReading(path);
    if (descriptor < 0)
        return wxSysErrorMsgStr(errno);
    SF_INFO info{};
    // SF_FALSE leaves the descriptor open when libsndfile closes its handle, so closing it falls
    // to this class.
    SNDFILE* opened = sf_open_fd(descriptor, SFM_READ, &info, SF_FALSE);
    if (!opened) {
        // With no handle to ask, the null one yields the error of the failed open. The text is
        // copied before anything else runs.
        const wxString why = sf_strerror(nullptr);
        wxClose(descriptor);
        return why;
    }
    // Kept only once the open has succeeded; the failure path above has already closed its own
    // descriptor, and Close must not do so again.
    readDescriptor = descriptor;
    PartFormat format = FormatOf(info);
    sf_seek(opened, 0, SEEK_SET);
    const wxFileOffset position = wxTell(descriptor);
    format.dataOffset = position == wxInvalidOffset ? -1 : static_cast<std::int64_t>(position);
    Begin(opened, format);
    return format;
}

// Any file still open is closed first and its closing error dropped, so a caller who wants that
// error has to call Close before. The descriptor is not stored, which is why Close leaves it open.
bool SoundFile::Create(int descriptor, const PartFormat& format, OutputType output)
{
    Close();
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = FileFormatOf(output, format.format.type);
    SNDFILE* opened = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!opened)
        return false;
    // RF64 turns into plain WAV on closing unless the file passed 4 GiB.
    if (output == OutputType::WavOrRf64)
        sf_command(opened, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Begin chooses the access from the sample type alone, so the switch to Int for FLAC has to
    // come after it.
    Begin(opened, format);
    if (output == OutputType::Flac)
        access = Access::Int;
    return true;
}

bool SoundFile::SetFlacLevel(int level)
{
    // libsndfile takes the level as a fraction from 0 to 1: level 5 becomes 0.625 and level 8
    // becomes 1.
    double compression = level / 8.0;
    return sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression) == SF_TRUE;
}

void SoundFile::Begin(SNDFILE* opened, const PartFormat& format)
{
    file = opened;
    type = format.format.type;
    channels = format.channels;
    // For instance 6 bytes for 24-bit stereo. It is 0 for samples of type Other.
    frameBytes = BytesPerSample(format.format.type) * format.channels;
    switch (format.format.type) {
    case SampleType::Float:
        access = Access::Float;
        break;
    case SampleType::Double:
        access = Access::Double;
        break;
    default:
        access = Access::Raw;
    }
}

wxString SoundFile::Close()
{
    // The handle is gone after sf_close, so the message is looked up from the returned code.
    // Calling Close again is harmless: with no file and no descriptor it does nothing and returns
    // an empty string.
    const int error = file ? sf_close(file) : SF_ERR_NO_ERROR;
    file = nullptr;
    if (readDescriptor >= 0)
        wxClose(readDescriptor);
    readDescriptor = -1;
    return error == SF_ERR_NO_ERROR ? wxString() : wxString(sf_error_number(error));
}

wxString SoundFile::Error() const
{
    return file ? wxString(sf_strerror(file)) : wxString();
}

bool SoundFile::HasError() const
{
    return sf_error(file) != SF_ERR_NO_ERROR;
}

bool SoundFile::SeekFrame(std::int64_t frame)
{
    // sf_seek returns the frame it reached, or -1 on failure, so anything but the wanted frame
    // counts as failed.
    return sf_seek(file, frame, SEEK_SET) == frame;
}

std::int64_t SoundFile::ReadFrames(void* buffer, std::int64_t frames)
{
    switch (access) {
    case Access::Float:
        return sf_readf_float(file, static_cast<float*>(buffer), frames);
    case Access::Double:
        return sf_readf_double(file, static_cast<double*>(buffer), frames);
    case Access::Raw:
    case Access::Int:
        break;
    }
    // Raw calls count bytes, so frames are converted both ways: 100 frames of 24-bit stereo ask
    // for 600 bytes, and 594 read come back as 99 frames.
    return sf_read_raw(file, buffer, frames * frameBytes) / frameBytes;
}

std::int64_t SoundFile::WriteFrames(const void* buffer, std::int64_t frames)
{
    switch (access) {
    case Access::Float:
        return sf_writef_float(file, static_cast<const float*>(buffer), frames);
    case Access::Double:
        return sf_writef_double(file, static_cast<const double*>(buffer), frames);
    case Access::Int:
        return WriteInts(static_cast<const unsigned char*>(buffer), frames);
    case Access::Raw:
        break;
    }
    return sf_write_raw(file, buffer, frames * frameBytes) / frameBytes;
}

std::int64_t SoundFile::WriteInts(const unsigned char* samples, std::int64_t frames)
{
    constexpr std::int64_t kStretchSamples = 16 << 10;
    // Whole frames that fit 16384 samples: 8192 for stereo, 2730 for six channels. At least one
    // frame is taken, so the loop moves on even with more channels than that.
    const std::int64_t stretch = std::max<std::int64_t>(1, kStretchSamples / channels);
    ints.resize(static_cast<size_t>(stretch * channels));
    std::int64_t written = 0;
    while (written < frames) {
        const std::int64_t count = std::min(stretch, frames - written);
        WidenSamples(type, samples + written * frameBytes, static_cast<size_t>(count * channels),
                     ints.data());
        const std::int64_t done = sf_writef_int(file, ints.data(), count);
        written += done;
        // A short write ends the loop, and the caller sees it as a result below frames.
        if (done != count)
            break;
    }
    return written;
}
