// The engine reads its parts at their place in the file: every container a
// run takes, any stretch of it, a part that changes underneath, a part
// other programs use meanwhile.
#include "engine/PartMap.h"
#include "files/PartReading.h"
#include "platform/ReadOnlyFile.h"
#include "TestSupport.h"
#include "WavBytes.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filefn.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr int kChannels = 3;

// The bytes of the samples libsndfile reads from the file, as stored.
std::string StoredSamples(const wxString& path)
{
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return std::string();
    // libsndfile reads whole frames only: 24 bytes a sample hold whole
    // frames of every sample size.
    std::string bytes(static_cast<size_t>(info.frames) * 24 * info.channels, '\0');
    const sf_count_t read = sf_read_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size()));
    sf_close(file);
    bytes.resize(static_cast<size_t>(read));
    return bytes;
}

// A part as a container holds it: writes frames of it to path and gives
// the bytes of its samples.
using PartWriter = std::function<std::string(const wxString& path, int frames, int part)>;

PartWriter Written(int format)
{
    return [format](const wxString& path, int frames, int part) {
        WriteTestSound(path, format, kChannels, frames, part);
        return StoredSamples(path);
    };
}

PartWriter WrittenByHand(std::function<std::string(const std::string& samples)> container)
{
    return [container](const wxString& path, int frames, int part) {
        const std::string samples = WavBytes::Samples(kChannels, frames, part);
        WriteTextFile(path, container(samples));
        return samples;
    };
}

struct ContainerCase
{
    const char* name;
    PartWriter write;
    wxString fileName; // of part n, with %d for n
};

const ContainerCase kContainers[] = {
    {"16-bit WAV", Written(SF_FORMAT_WAV | SF_FORMAT_PCM_16), "Gig_%d.wav"},
    {"8-bit WAV", Written(SF_FORMAT_WAV | SF_FORMAT_PCM_U8), "Gig_%d.wav"},
    {"24-bit extensible WAV", Written(SF_FORMAT_WAVEX | SF_FORMAT_PCM_24), "Gig_%d.wav"},
    {"32-bit RF64", Written(SF_FORMAT_RF64 | SF_FORMAT_PCM_32), "Gig_%d.wav"},
    {"float RF64", Written(SF_FORMAT_RF64 | SF_FORMAT_FLOAT), "Gig_%d.wav"},
    {"double Wave64", Written(SF_FORMAT_W64 | SF_FORMAT_DOUBLE), "Gig_%d.w64"},
    {"Wave64 by hand",
     WrittenByHand([](const std::string& samples) { return WavBytes::Wave64(kChannels, samples); }),
     "Gig_%d.w64"},
    {"unfinished header before a chunk", WrittenByHand([](const std::string& samples) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)},
                                {"data", samples, 0xFFFFFFFFu},
                                {"LIST", std::string(30, 'x')}},
                               0xFFFFFFFFu);
     }),
     "Gig_%d.wav"},
    {"unfinished header, a partial frame last", WrittenByHand([](const std::string& samples) {
         return WavBytes::Riff({{"fmt ", WavBytes::Fmt(kChannels)}, {"data", samples, 0u}}, 0u) +
                "\x01\x02";
     }),
     "Gig_%d.wav"},
    {"a name beyond ASCII", Written(SF_FORMAT_WAV | SF_FORMAT_PCM_24),
     wxString::FromUTF8("B\xC3\xBChne \xE2\x80\x94 \xF0\x9F\x8E\xB8 %d.wav")},
};

// A recording of two parts in one container, as a pass maps it.
struct MappedRecording
{
    MappedRecording(const ContainerCase& container, int firstFrames, int secondFrames)
    {
        for (const int part : {1, 2}) {
            paths.Add(folder / wxString::Format(container.fileName, part));
            samples += container.write(paths.Last(), part == 1 ? firstFrames : secondFrames, part);
        }
    }

    std::vector<CheckedPart> Checked() const
    {
        const auto checked = CheckParts(paths);
        EXPECT_TRUE(checked.Ok()) << (checked.Ok() ? wxString() : checked.Why());
        return checked.Ok() ? checked.Value() : std::vector<CheckedPart>();
    }

    TempFolder folder;
    wxArrayString paths;
    std::string samples; // of both parts, in order
};

std::string ReadFrames(PartCursor& cursor, const PartMap& map, std::int64_t at, std::int64_t count,
                       Problem& problem)
{
    std::string bytes(static_cast<size_t>(count * map.FrameBytes()), '\0');
    problem = cursor.Read(at, bytes.data(), count);
    return bytes;
}

TEST(PartCursorTest, ReadsEveryContainerAtAnyPlace)
{
    constexpr int kFirst = 700;
    constexpr int kSecond = 450;
    // From, frames: the first frames, a stretch inside, the last of the
    // first part, the first of the second, the recording's last.
    const std::pair<std::int64_t, std::int64_t> reads[] = {
        {0, 1}, {0, 256}, {311, 97}, {kFirst - 5, 5}, {kFirst, 300}, {kFirst + kSecond - 1, 1}};
    for (const ContainerCase& container : kContainers) {
        MappedRecording recording(container, kFirst, kSecond);
        const std::vector<CheckedPart> checked = recording.Checked();
        ASSERT_EQ(checked.size(), 2u) << container.name;
        const PartMap map(checked);
        ASSERT_EQ(map.Frames(), kFirst + kSecond) << container.name;
        ASSERT_EQ(recording.samples.size(), static_cast<size_t>(map.Frames() * map.FrameBytes()))
            << container.name;
        PartCursor cursor(map);
        // Out of order, and back to a part left before.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [at, count] : reads) {
                Problem problem;
                const std::string bytes = ReadFrames(cursor, map, at, count, problem);
                EXPECT_FALSE(problem) << container.name << " at " << at << ": " << problem.Text();
                EXPECT_EQ(bytes, recording.samples.substr(
                                     static_cast<size_t>(at * map.FrameBytes()), bytes.size()))
                    << container.name << " at " << at;
            }
        }
    }
}

TEST(PartCursorTest, ReadsTheSpanKeptFromItsFirstFrame)
{
    MappedRecording recording(kContainers[2], 500, 400);
    PartMap map(recording.Checked());
    ASSERT_TRUE(map.Keep({420, 860}));
    ASSERT_EQ(map.Frames(), 440);
    PartCursor cursor(map);
    const std::int64_t frameBytes = map.FrameBytes();
    for (const std::int64_t at : {0, 79, 80, 439}) {
        const std::int64_t count = map.FramesInPartFrom(at);
        Problem problem;
        const std::string bytes = ReadFrames(cursor, map, at, count, problem);
        EXPECT_FALSE(problem) << at << ": " << problem.Text();
        EXPECT_EQ(bytes, recording.samples.substr(static_cast<size_t>((420 + at) * frameBytes),
                                                  static_cast<size_t>(count * frameBytes)))
            << at;
    }
    Problem problem;
    ReadFrames(cursor, map, 430, 20, problem);
    EXPECT_TRUE(problem) << "a read past the span";
}

// Cuts this share of its samples off the end of a part, and what follows them.
std::function<void(const wxString&, size_t)> CutBy(double share)
{
    return [share](const wxString& part, size_t sampleBytes) {
        const std::string whole = ReadTextFile(part);
        WriteTextFile(part,
                      whole.substr(0, whole.size() - static_cast<size_t>(sampleBytes * share)));
    };
}

// A part that shrinks or goes after it was checked, while the cursor holds
// it open or before it opens it, is named, and nothing else is read in its
// place.
TEST(PartCursorTest, NamesAPartThatChangedUnderneath)
{
    const struct
    {
        const char* name;
        int container; // of kContainers
        bool openFirst;
        // Given the part and the bytes its samples take.
        std::function<void(const wxString& part, size_t sampleBytes)> change;
        const char* message;
    } cases[] = {
        {"cut short while open", 0, true, CutBy(0.2), "cannot read Gig_2.wav: it ends early"},
        {"cut short before it opened", 3, false, CutBy(0.5),
         "cannot read Gig_2.wav: it ends early"},
        {"unfinished, cut short", 7, false, CutBy(0.9), "cannot read Gig_2.wav: it ends early"},
        {"gone before it opened", 6, false,
         [](const wxString& part, size_t) { wxRemoveFile(part); }, "cannot read Gig_2.w64: "},
    };
    for (const auto& c : cases) {
        MappedRecording recording(kContainers[c.container], 300, 300);
        const PartMap map(recording.Checked());
        PartCursor cursor(map);
        Problem problem;
        if (c.openFirst) {
            ReadFrames(cursor, map, 300, 10, problem);
            ASSERT_FALSE(problem) << c.name << ": " << problem.Text();
        }
        c.change(recording.paths[1], recording.samples.size() / 2);

        const std::string early = ReadFrames(cursor, map, 300, 100, problem);
        EXPECT_FALSE(c.openFirst && problem) << c.name << ": " << problem.Text();
        ReadFrames(cursor, map, 500, 100, problem);
        EXPECT_TRUE(problem.Text().StartsWith(c.message)) << c.name << ": " << problem.Text();
        if (c.openFirst) {
            EXPECT_EQ(early, recording.samples.substr(300 * static_cast<size_t>(map.FrameBytes()),
                                                      early.size()))
                << c.name;
        }
    }
}

// While a cursor holds a part, other programs read it, write it, and may
// rename it; the cursor reads on from the file it opened.
TEST(PartCursorTest, HoldsNoOtherProgramOut)
{
    MappedRecording recording(kContainers[2], 400, 400);
    const PartMap map(recording.Checked());
    PartCursor cursor(map);
    Problem problem;
    ReadFrames(cursor, map, 0, 10, problem);
    ASSERT_FALSE(problem) << problem.Text();
    const wxString part = recording.paths[0];

    const size_t frameBytes = static_cast<size_t>(map.FrameBytes());
    EXPECT_NE(ReadTextFile(part).find(recording.samples.substr(0, 400 * frameBytes)),
              std::string::npos);
#ifdef _WIN32
    // As a player or a scanner opens a file: sharing it for reading alone,
    // which no holder that may write it would let it do.
    const HANDLE reader = CreateFileW(part.wc_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
#endif
    {
        wxFFile writer(part, "r+b");
        EXPECT_TRUE(writer.IsOpened());
    }
    const wxString moved = recording.folder / wxString::FromUTF8("Gig \xE2\x80\x94 moved.wav");
    ASSERT_TRUE(wxRenameFile(part, moved, false));

    const std::string bytes = ReadFrames(cursor, map, 100, 300, problem);
    EXPECT_FALSE(problem) << problem.Text();
    EXPECT_EQ(bytes, recording.samples.substr(100 * frameBytes, 300 * frameBytes));
    EXPECT_TRUE(wxRenameFile(moved, part, false));
}

TEST(ReadOnlyFileTest, ReadsAtOffsetsUpToTheEnd)
{
    TempFolder folder;
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += static_cast<char>(i * 7 % 251);
    const wxString path = folder / wxString::FromUTF8("\xC3\x9C"
                                                      "ber.bin");
    WriteTextFile(path, content);
    Platform::ReadOnlyFile file;
    ASSERT_EQ(file.Open(path), wxString());
    const struct
    {
        std::int64_t offset;
        std::int64_t bytes;
        std::int64_t expected; // bytes read
    } reads[] = {
        {0, 5000, 5000}, {4095, 2, 2}, {1, 1, 1}, {4990, 20, 10}, {5000, 8, 0}, {9000, 8, 0},
    };
    for (const auto& r : reads) {
        std::string buffer(static_cast<size_t>(r.bytes), '\0');
        EXPECT_EQ(file.ReadAt(r.offset, buffer.data(), r.bytes), r.expected) << r.offset;
        if (r.expected > 0) {
            EXPECT_EQ(
                buffer.substr(0, static_cast<size_t>(r.expected)),
                content.substr(static_cast<size_t>(r.offset), static_cast<size_t>(r.expected)))
                << r.offset;
        }
    }
#ifndef _WIN32
    // A read takes what the system holds in memory first and then waits for
    // the rest: bytes out of memory from their first on, or from later on.
    for (const auto& [evictFrom, readFrom] : {std::pair{0, 0}, {2048, 0}, {4096, 1000}}) {
        const int descriptor = ::open(path.utf8_str(), O_RDONLY);
        ASSERT_GE(descriptor, 0);
        ::fdatasync(descriptor);
        ::posix_fadvise(descriptor, evictFrom, 0, POSIX_FADV_DONTNEED);
        ::close(descriptor);
        std::string buffer(content.size() - static_cast<size_t>(readFrom), '\0');
        ASSERT_EQ(file.ReadAt(readFrom, buffer.data(), static_cast<std::int64_t>(buffer.size())),
                  static_cast<std::int64_t>(buffer.size()))
            << evictFrom;
        EXPECT_EQ(buffer, content.substr(static_cast<size_t>(readFrom))) << evictFrom;
    }
#endif

    Platform::ReadOnlyFile missing;
    EXPECT_NE(missing.Open(folder / "none.wav"), wxString());
    EXPECT_FALSE(missing.IsOpen());
}
} // namespace
