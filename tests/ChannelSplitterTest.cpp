#include "engine/ChannelSplitter.h"
#include "core/InputProbe.h"
#include "core/Plan.h"
#include "core/RecordingSet.h"
#include "CliRunner.h"
#include "Planting.h"
#include "files/AtomicOutput.h"
#include "platform/FileAccess.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

namespace {
// Follows the pass; changes the folder under it, or asks it to stop, once
// the first stretch of the recording is read.
class PassObserver : public RunObserver
{
public:
    // Either argument may be left idle: an empty function changes nothing, and false lets the pass
    // run to its end.
    PassObserver(std::function<void()> onFirstAdvance, bool stopThen)
        : hook(std::move(onFirstAdvance)), stop(stopThen)
    {
    }

    void Advance(std::int64_t) override
    {
        // Set before the hook runs. The exchange empties the hook before calling it, so it runs
        // once however often the pass reports progress.
        advanced = true;
        if (hook)
            std::exchange(hook, nullptr)();
    }

    // Stays false until the first progress report, so the stop reaches a pass that has already
    // begun to read.
    bool StopRequested() override { return stop && advanced; }
    void Log(const wxString&) override {}

private:
    std::function<void()> hook;
    bool stop;
    bool advanced = false;
};

// Every name in the folder, hidden ones and folders too; nothing is opened,
// so a pipe among them does no harm.
std::vector<wxString> EntriesIn(const wxString& folder)
{
    // Hidden names are asked for because a temporary file may start with a dot and would otherwise
    // go unseen. Sorting makes the result comparable, as the file system gives names in no fixed
    // order.
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool found = dir.GetFirst(&name, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); found;
         found = dir.GetNext(&name))
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Checks that channel c of the output carries the input channels, part
// after part; 0 for silence.
void ExpectSamples(const wxString& path, const std::vector<int>& channels,
                   const std::vector<int>& partFrames)
{
    // Channels are checked in the output's order. For {3, 0} and parts of 300 and 317 frames, the
    // first channel must hold 617 samples of input channel 3 and the second 617 zeros.
    const WavContent wav = ReadWav(path);
    ASSERT_EQ(wav.channels, static_cast<int>(channels.size())) << path;
    for (size_t c = 0; c < channels.size(); ++c) {
        std::vector<int> expected;
        for (size_t part = 0; part < partFrames.size(); ++part) {
            for (int f = 0; f < partFrames[part]; ++f) {
                const int part1 = static_cast<int>(part) + 1;
                expected.push_back(channels[c] == 0 ? 0 : TestSample(channels[c], part1, f));
            }
        }
        EXPECT_EQ(wav.samples[c], expected) << path << " channel " << c + 1;
    }
}

// The parts of the set the first belongs to, as the program checks them
// before a pass: probed for the builtin engine.
std::vector<CheckedPart> Probed(const wxString& firstPart)
{
    // Value() is taken without a check, so the name must belong to a set that can be recognised.
    DemuxPlan plan;
    plan.set = RecogniseSet(firstPart).Value();
    // An expectation, not an assertion: GoogleTest's fatal assertions return without a value and
    // cannot stand in a function that returns one.
    const std::optional<Refusal> refusal = ProbeInputs(plan, InputReader::Builtin);
    EXPECT_FALSE(refusal) << (refusal ? refusal->message : wxString());
    return plan.CheckedParts();
}

// Just the first path is used; the other parts are found from its name. The files must therefore
// be numbered so that they form one set.
SplitOutcome Split(const std::vector<wxString>& parts, const std::vector<SplitOutput>& outputs,
                   RunObserver& monitor)
{
    return SplitInOnePass(Probed(parts[0]), outputs, monitor);
}

SplitOutcome Split(const std::vector<wxString>& parts, const std::vector<SplitOutput>& outputs)
{
    // Neither changes the folder nor stops the pass.
    PassObserver monitor({}, false);
    return Split(parts, outputs, monitor);
}

TEST(ChannelSplitterTest, CopiesSamplesOutOfWavContainers)
{
    // One format stands for a single file, two for a numbered set. RF64 is given twice so that its
    // samples are also joined across files.
    const struct
    {
        const char* name;
        std::vector<int> partFormats; // libsndfile's, 16-bit samples
    } cases[] = {
        {"WAV", {SF_FORMAT_WAV}},
        {"extensible WAV", {SF_FORMAT_WAVEX}},
        {"RF64", {SF_FORMAT_RF64, SF_FORMAT_RF64}},
        {"W64", {SF_FORMAT_W64}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::vector<wxString> parts;
        std::vector<int> partFrames;
        for (size_t part = 0; part < c.partFormats.size(); ++part) {
            const wxString name = c.partFormats.size() == 1
                                      ? wxString("Gig.wav")
                                      : wxString::Format("Gig_%zu.wav", part + 1);
            // The parts differ in length, 300 and 317 frames, so an error in where one ends and
            // the next begins shifts the samples and shows.
            const int frames = 300 + 17 * static_cast<int>(part);
            WriteTestSound(folder / name, c.partFormats[part] | SF_FORMAT_PCM_16, 4, frames,
                           static_cast<int>(part) + 1);
            parts.push_back(folder / name);
            partFrames.push_back(frames);
        }

        const SplitOutcome outcome =
            Split(parts, {{folder / "Kick.wav", {1}}, {folder / "Keys.wav", {3, 0}}});

        EXPECT_TRUE(outcome.complete) << c.name << ": " << outcome.problem.Text();
        EXPECT_EQ(outcome.failedOutputs, 0) << c.name;
        ExpectSamples(folder / "Kick.wav", {1}, partFrames);
        ExpectSamples(folder / "Keys.wav", {3, 0}, partFrames);
    }
}

// Samples the pass cannot copy as they are stored go through SoX when the
// first part holds them, and are refused before anything is written when a
// later part does.
TEST_F(CliTest, SamplesThePassCannotCopyAreNeverCopied)
{
    // The message depends on which part is at odds. A lone or first part that cannot be copied
    // sends the work to SoX; a later one is refused, for its own container or because it does not
    // match the first.
    const struct
    {
        const char* name;
        std::vector<int> partFormats; // libsndfile's, 16-bit samples
        const char* message;
        bool refused;
    } cases[] = {
        {"AIFF named .wav",
         {SF_FORMAT_AIFF},
         "16-bit integer big-endian samples go through SoX",
         false},
        {"little-endian AIFF",
         {SF_FORMAT_AIFF | SF_ENDIAN_LITTLE},
         "16-bit integer samples go through SoX",
         false},
        {"AU", {SF_FORMAT_AU}, "16-bit integer big-endian samples go through SoX", false},
        {"CAF", {SF_FORMAT_CAF}, "16-bit integer big-endian samples go through SoX", false},
        {"big-endian WAV",
         {SF_FORMAT_WAV | SF_ENDIAN_BIG},
         "16-bit integer big-endian samples go through SoX",
         false},
        {"AIFF as the second part",
         {SF_FORMAT_WAV, SF_FORMAT_AIFF},
         "Gig_2.wav does not match Gig_1.wav: 16-bit integer big-endian samples instead of 16-bit "
         "integer",
         true},
        {"little-endian AIFF as the second part",
         {SF_FORMAT_WAV, SF_FORMAT_AIFF | SF_ENDIAN_LITTLE},
         "Gig_2.wav: cannot copy 16-bit integer samples from an AIFF file",
         true},
    };
    // Kept in the application's folder, so that emptying the recordings below does not take the
    // profile away.
    WriteTextFile(app / "profile.txt", "Kick, 1\nKeys, 3 0\n");
    for (const auto& c : cases) {
        // Clears inputs and outputs of the case before. A Gig_2.wav left behind could otherwise be
        // taken for a part of the next set.
        for (const wxString& name : FileNames())
            wxRemoveFile(recordings / name);
        for (size_t part = 0; part < c.partFormats.size(); ++part) {
            const wxString name = c.partFormats.size() == 1
                                      ? wxString("Gig.wav")
                                      : wxString::Format("Gig_%zu.wav", part + 1);
            WriteTestSound(recordings / name, c.partFormats[part] | SF_FORMAT_PCM_16, 4,
                           300 + 17 * static_cast<int>(part), static_cast<int>(part) + 1);
        }
        // Taken after the inputs are written; a refused run must leave just these names. The first
        // name is also the one handed to the program.
        const std::vector<wxString> before = FileNames();

        const ProgramResult result =
            Cli({"--engine", "builtin", "--profile-file", app / "profile.txt", FileNames()[0]});

        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        // The exit code and the untouched folder are fixed for refused sets. For the others the
        // message alone is checked here, even with the builtin engine asked for.
        if (c.refused) {
            EXPECT_EQ(result.exitCode, 2) << c.name;
            EXPECT_EQ(FileNames(), before) << c.name;
        }
    }
}

TEST_F(CliTest, AiffNamedWavIsSplitBySox)
{
    // The name says WAV and the content is AIFF, so the choice of SoX must come from what is in
    // the file. Here the outcome is checked down to the samples, which needs a SoX that runs.
    WriteTestSound(recordings / "Gig.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 4, 300, 1);
    WriteTextFile(app / "profile.txt", "Kick, 1\nKeys, 3 0\n");
    const ProgramResult result = Cli({"--profile-file", app / "profile.txt", "Gig.wav"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("16-bit integer big-endian samples go through SoX"),
              std::string::npos)
        << result.err;
    ExpectSamples(recordings / "Kick.wav", {1}, {300});
    ExpectSamples(recordings / "Keys.wav", {3, 0}, {300});
}

TEST_F(CliTest, TruncatedPartIsCutShortInEitherContainer)
{
    WriteTextFile(app / "profile.txt", "Kick, 1\n");
    for (const int container : {SF_FORMAT_WAV, SF_FORMAT_RF64}) {
        WriteTestSound(recordings / "Gig_1.wav", container | SF_FORMAT_PCM_24, 4, 300, 1);
        WriteTestSound(recordings / "Gig_2.wav", container | SF_FORMAT_PCM_24, 4, 4000, 2);
        // 3000 bytes are 250 frames of four 24-bit channels.
        const std::string whole = ReadTextFile(recordings / "Gig_2.wav");
        // Cuts from the end, where the sample data lies, and leaves the header's promise as it
        // was. 3000 / (4 * 3) = 250 frames go, so 4000 - 250 = 3750 remain.
        WriteTextFile(recordings / "Gig_2.wav", whole.substr(0, whole.size() - 3000));
        // Taken after the cut, so that it describes the folder as the program finds it; the
        // refusal must not add or change anything.
        const auto before = Snapshot();

        const ProgramResult result =
            Cli({"--engine", "builtin", "--profile-file", app / "profile.txt", "Gig_1.wav"});

        EXPECT_EQ(result.exitCode, 2) << container;
        EXPECT_NE(result.err.find("Gig_2.wav is cut short: its header promises 4000 frames, the "
                                  "file holds 3750"),
                  std::string::npos)
            << container << ": " << result.err;
        EXPECT_EQ(Snapshot(), before) << container;
    }
}

TEST(ChannelSplitterTest, ExclusiveCreationNeverWritesThroughWhatIsThere)
{
    TempFolder elsewhere;
    // What a link would lead to. Its text is compared afterwards, since a file opened through the
    // link could be emptied without any other sign.
    WriteTextFile(elsewhere / "victim", "not to be touched");
    const struct
    {
        const char* name;
        std::function<bool(const wxString& path)> plant; // false when it cannot here
    } cases[] = {
        {"link to a file",
         [&](const wxString& path) { return MakeSymbolicLink(elsewhere / "victim", path); }},
        {"link to nowhere",
         [&](const wxString& path) { return MakeSymbolicLink(elsewhere / "new", path); }},
        {"file",
         [](const wxString& path) {
             WriteTextFile(path, "planted");
             return true;
         }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // Where links cannot be made the case is passed over, provided NoSymbolicLinks() gives a
        // text. Planting a plain file does not depend on links, so at least that case runs.
        if (!c.plant(folder / ".drelmark-planted.tmp")) {
            EXPECT_STRNE(NoSymbolicLinks(), "") << c.name;
            continue;
        }
        const int descriptor = Platform::CreateExclusively(folder / ".drelmark-planted.tmp");
        // Saved at once, before another library call can change errno.
        const int error = errno;
        EXPECT_EQ(descriptor, -1) << c.name;
        // The link to nowhere must also count as something that exists. An ordinary creating open
        // would follow it and make the file "new" in the other folder, which is looked for below.
        EXPECT_EQ(error, EEXIST) << c.name;
        // Reached when the creation wrongly succeeds; closing the file lets the folder be removed
        // on systems that hold open files.
        if (descriptor >= 0)
            wxClose(descriptor);
        EXPECT_EQ(ReadTextFile(elsewhere / "victim"), "not to be touched") << c.name;
        EXPECT_FALSE(wxFileName::Exists(elsewhere / "new")) << c.name;
    }
}

TEST(ChannelSplitterTest, FinalNameAtTheLengthLimitIsWritten)
{
    TempFolder folder;
    WriteTestWav(folder / "Gig.wav", 4, 300, 1);
    // 251 letters and ".wav" make 255 characters, a common limit for one name. A temporary name
    // formed by adding to the final one would be too long to create.
    const wxString longest = wxString('k', 251) + ".wav";
    const SplitOutcome outcome = Split({folder / "Gig.wav"}, {{folder / longest, {2}}});
    EXPECT_TRUE(outcome.complete) << outcome.problem.Text();
    EXPECT_EQ(EntriesIn(folder.Path()), (std::vector<wxString>{"Gig.wav", longest}));
    ExpectSamples(folder / longest, {2}, {300});
}

// The table fills this by position and leaves off the tail, so the order of the fields matters and
// a new one belongs at the end with a default.
struct FailureCase
{
    const char* name;
    const char* problemPart;
    std::vector<wxString> left; // in the folder afterwards
    std::vector<int> keysChannels = {3, 4};
    // A negative value sets no limit, while 0 is a real one: not even a header can be written.
    long long fileSizeLimit = -1; // none
    std::function<void(const TempFolder& folder)> duringPass = {};
    bool stop = false;
};

TEST(ChannelSplitterTest, NoTemporaryFileOutlivesAFailure)
{
    // The two possible outcomes. A failure while writing leaves no new output, not even the
    // finished Kick.wav; a failure while moving Keys.wav into place comes after Kick.wav already
    // has its final name.
    const std::vector<wxString> untouched{"Gig.wav", "Keys.wav"};
    const std::vector<wxString> kickWritten{"Gig.wav", "Keys.wav", "Kick.wav"};
    const std::vector<int> wide(1025, 1); // more channels than libsndfile writes
    const FailureCase cases[] = {
        {"libsndfile refuses an output", "cannot create a temporary file for Keys.wav: ", untouched,
         wide},
        {"no header can be written",
         "cannot create a temporary file for Kick.wav: ",
         untouched,
         {3, 4},
         0},
        // Kick.wav (24 KB) fits below the limit, Keys.wav (48 KB) does not.
        {"a write fails", "cannot write Keys.wav: ", untouched, {3, 4}, 32 << 10},
        {"stopped", "", untouched, {3, 4}, -1, {}, true},
        {"the final name turns into a folder",
         "cannot rename the finished Keys.wav into place: ",
         kickWritten,
         {3, 4},
         -1,
         [](const TempFolder& folder) {
             wxRemoveFile(folder / "Keys.wav");
             MakeFolder(folder / "Keys.wav");
         }},
        {"the earlier output gets write-protected",
         "Keys.wav is write-protected; it is not replaced",
         kickWritten,
         {3, 4},
         -1,
         [](const TempFolder& folder) { SetWriteProtected(folder / "Keys.wav", true); }},
    };
    for (const auto& c : cases) {
        // Windows cannot keep a program's files below a size.
        if (c.fileSizeLimit >= 0 && !FileSizeLimit::Limits())
            continue;
        TempFolder folder;
        WriteTestWav(folder / "Gig.wav", 4, 12000, 1);
        // Stands where the second output goes, so each failure also shows whether an existing file
        // is lost before its replacement is ready.
        WriteTextFile(folder / "Keys.wav", "an earlier output");
        const std::string input = ReadTextFile(folder / "Gig.wav");
        PassObserver monitor(
            [&] {
                if (c.duringPass)
                    c.duringPass(folder);
            },
            c.stop);

        SplitOutcome outcome;
        {
            // Lives for the split alone. It has to be gone before the next case, whose Gig.wav of
            // 12000 frames, four channels and 16 bits takes 96000 bytes, more than the 32768
            // allowed.
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit >= 0)
                limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
            outcome =
                Split({folder / "Gig.wav"},
                      {{folder / "Kick.wav", {1}}, {folder / "Keys.wav", c.keysChannels}}, monitor);
        }

        // Holds for a stopped pass too: outputs that were not finished count as failed.
        EXPECT_GT(outcome.failedOutputs, 0) << c.name;
        EXPECT_EQ(outcome.stopped, c.stop) << c.name;
        EXPECT_NE(outcome.problem.Text().Find(c.problemPart), wxNOT_FOUND)
            << c.name << ": " << outcome.problem.Text();
        // The exact list of names, so a temporary file left under whatever name makes the case
        // fail.
        EXPECT_EQ(EntriesIn(folder.Path()), c.left) << c.name;
        EXPECT_EQ(ReadTextFile(folder / "Gig.wav"), input) << c.name;
        // One case has turned this name into a folder, which has no text to read; in the others
        // the earlier output must be unchanged.
        if (!wxFileName::DirExists(folder / "Keys.wav")) {
            EXPECT_EQ(ReadTextFile(folder / "Keys.wav"), "an earlier output") << c.name;
        }
    }
}
} // namespace

namespace {
// The sample data of a sound file, as stored.
std::string StoredSamples(const wxString& path)
{
    // Reads without conversion, so that a comparison sees each stored bit, even where a conversion
    // to int or double would round. A file that does not open gives an empty string.
    SF_INFO info{};
    SNDFILE* file = OpenToRead(path, info);
    if (!file)
        return std::string();
    // The value for 16-bit samples, which have no case of their own below.
    int sampleBytes = 2;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
        sampleBytes = 1;
        break;
    case SF_FORMAT_PCM_24:
        sampleBytes = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        sampleBytes = 4;
        break;
    case SF_FORMAT_DOUBLE:
        sampleBytes = 8;
        break;
    }
    std::string bytes(static_cast<size_t>(info.frames * info.channels * sampleBytes), '\0');
    // Shrinks the string to what was really read, so a file with less data than its header says
    // differs in length from the expected bytes.
    bytes.resize(static_cast<size_t>(sf_read_raw(file, bytes.data(), bytes.size())));
    sf_close(file);
    return bytes;
}

// The output's samples picked byte by byte out of the parts' stored frames.
std::string PickedSamples(const std::string& frames, int frameBytes, int sampleBytes,
                          const std::vector<int>& channels)
{
    // A second, plain way to the result that shares no code with the pass. For 24-bit samples of 3
    // channels a frame is 9 bytes, and channel 2 starts 3 bytes into it.
    std::string out;
    // Ends before an incomplete last frame, so append does not read past the data.
    for (size_t at = 0; at + frameBytes <= frames.size(); at += frameBytes) {
        for (int channel : channels) {
            // WAV stores 8-bit samples unsigned, with the middle of the range as silence; zero
            // bytes would be the lowest level there. In the other types silence is all zero bytes.
            if (channel == 0)
                out.append(sampleBytes, sampleBytes == 1 ? '\x80' : '\0');
            else
                out.append(frames, at + (channel - 1) * sampleBytes, sampleBytes);
        }
    }
    return out;
}
} // namespace

namespace {
// A way to run the pass that must not affect its result. Settings() starts from the defaults and
// replaces the budget, the workers and the vector width.
struct PassCase
{
    const char* name;
    PassBudget budget;
    int workers;

    SplitSettings Settings(VectorWidth vectors) const
    {
        SplitSettings settings;
        settings.budget = budget;
        settings.workers = workers;
        settings.vectors = vectors;
        return settings;
    }
};

// Blocks that end mid-part, stretches that end mid-block, blocks and
// stretches of one frame, more threads than cores, tiles that end between
// the rows the columns turn.
const PassCase kOddPasses[] = {
    {"odd blocks and buffers", {100, 3, 700}, 2},
    {"a frame at a time", {1, 2, 1}, 3},
    {"one worker", {250, 2, 5000}, 1},
    {"tiles of a dozen frames", {4000, 2, 5000, 0, 13}, 2},
};

// Each pass with each vector width this processor has, and its label.
struct WidePass
{
    PassCase pass;
    VectorWidth vectors;

    // Serves as failure text and, through CaseName, as a folder name. It has to differ between
    // passes and widths, or two of them would write into the same folder.
    std::string Label() const
    {
        return std::string(pass.name) + ", " + std::to_string(static_cast<int>(vectors)) +
               "-bit vectors";
    }
};

// The array comes by reference so that its length is known to the template. Four passes on a
// processor with three widths give twelve entries.
template <size_t N> std::vector<WidePass> WithEveryWidth(const PassCase (&passes)[N])
{
    std::vector<WidePass> all;
    for (const PassCase& pass : passes) {
        for (const VectorWidth vectors : VectorWidths())
            all.push_back({pass, vectors});
    }
    return all;
}

struct TypeCase
{
    const char* name;
    int subtype;
    // Must agree with the size StoredSamples derives from the subtype, because PickedSamples cuts
    // the frames by it.
    int bytes;
};

const TypeCase kEveryType[] = {
    {"8-bit", SF_FORMAT_PCM_U8, 1},  {"16-bit", SF_FORMAT_PCM_16, 2},
    {"24-bit", SF_FORMAT_PCM_24, 3}, {"32-bit", SF_FORMAT_PCM_32, 4},
    {"float", SF_FORMAT_FLOAT, 4},   {"double", SF_FORMAT_DOUBLE, 8},
};

// Three numbered parts of noise of odd lengths, and their frames as stored.
struct NumberedSet
{
    wxArrayString parts;
    // The three parts' sample bytes end to end, read back from the files just written. Expected
    // outputs are picked from these, so how the samples were made does not matter.
    std::string frames;

    NumberedSet(const TempFolder& folder, const TypeCase& type, int channels)
    {
        // 3278 frames in all. The lengths differ and share no round block size, so blocks end at
        // other places in each part.
        const int partFrames[] = {1000, 777, 1501};
        for (int part = 1; part <= 3; ++part) {
            parts.Add(folder / wxString::Format("Gig_%d.wav", part));
            WriteTestSound(parts.Last(), SF_FORMAT_WAV | type.subtype, channels,
                           partFrames[part - 1], part);
            frames += StoredSamples(parts.Last());
        }
    }
};
} // namespace

// Blocks that end mid-part, stretches that end mid-block, blocks and
// stretches of one frame, more threads than cores, with every vector width
// this processor has: the same samples.
TEST(ChannelSplitterTest, SameSamplesWhereverBlocksAndBuffersEnd)
{
    for (const TypeCase& type : kEveryType) {
        // Odd counts give frames whose size is no power of two: 5 channels of 24 bits take 15
        // bytes.
        for (int channels : {3, 5, 7}) {
            TempFolder folder;
            const NumberedSet set(folder, type, channels);
            const std::vector<CheckedPart> parts = Probed(set.parts[0]);
            const std::string& frames = set.frames;
            // Covers a lone channel, neighbours in order, channels out of order, silence before a
            // channel, and an output wider than a 3-channel input.
            const std::vector<std::vector<int>> picks = {
                {2}, {1, 2}, {3, 1}, {0, channels}, {1, 2, 3, 0, 0}, {channels, channels - 1}};
            // One list for the reference and for each pass, so the files can be compared name by
            // name.
            const auto outputsIn = [&](const wxString& where) {
                std::vector<SplitOutput> outputs;
                for (size_t i = 0; i < picks.size(); ++i)
                    outputs.emplace_back(where + wxString::Format("/Pick%zu.wav", i), picks[i]);
                outputs.emplace_back(where + "/Mix.wav", std::vector<int>(),
                                     MixFactors{{{0, 0.5}, {channels - 1, -0.25}}, {{1, 1.5}}});
                return outputs;
            };
            // Written with the default settings. Mix.wav is compared with this one, because
            // PickedSamples can copy samples but not compute a mix; the other outputs are compared
            // with the parts' own bytes.
            const wxString reference = folder / "reference";
            MakeFolder(reference);
            PassObserver quiet({}, false);
            ASSERT_TRUE(SplitInOnePass(parts, outputsIn(reference), quiet).complete);

            for (const WidePass& wide : WithEveryWidth(kOddPasses)) {
                const std::string label = std::string(type.name) + ", " + std::to_string(channels) +
                                          " channels, " + wide.Label();
                const wxString where = folder / CaseName(wide.Label().c_str());
                MakeFolder(where);
                const SplitOutcome outcome = SplitInOnePass(parts, outputsIn(where), quiet,
                                                            wide.pass.Settings(wide.vectors));
                ASSERT_TRUE(outcome.complete) << label << ": " << outcome.problem.Text();
                for (size_t i = 0; i < picks.size(); ++i) {
                    const std::string written =
                        StoredSamples(where + wxString::Format("/Pick%zu.wav", i));
                    const std::string picked =
                        PickedSamples(frames, channels * type.bytes, type.bytes, picks[i]);
                    // The lengths are compared on their own so that a failure tells a missing
                    // stretch from wrong samples. The contents go through a plain ==, which keeps
                    // GoogleTest from printing long binary strings.
                    EXPECT_EQ(written.size(), picked.size()) << label << ", pick " << i;
                    EXPECT_TRUE(written == picked) << label << ", pick " << i;
                }
                EXPECT_TRUE(StoredSamples(where + "/Mix.wav") ==
                            StoredSamples(reference + "/Mix.wav"))
                    << label;
            }
        }
    }
}

// Mono and stereo outputs of adjacent channels are taken eight channels and
// eight frames at a time where the vectors allow; channel counts that leave
// a group short, channels taken twice, pairs in either order or apart, and
// blocks, tiles and stretches that end between such rows still give each
// output exactly its channels, with every vector width.
TEST(ChannelSplitterTest, MonoAndStereoWhereverRowsEnd)
{
    const PassCase passes[] = {
        {"blocks of a few rows", {1000, 3, 7000}, 2},
        {"blocks of two tiles", {64 << 10, 4, 1 << 20}, 3},
        {"blocks of two 32 KiB tiles", {64 << 10, 4, 1 << 20, 32 << 10, 1}, 3},
        {"tiles of a dozen frames", {64 << 10, 3, 1 << 20, 0, 13}, 2},
        {"one worker", {4000, 2, 50000}, 1},
    };
    for (const TypeCase& type : kEveryType) {
        // Neither count is a multiple of eight: 11 leaves three channels over and 20 leaves four.
        for (int channels : {11, 20}) {
            TempFolder folder;
            const NumberedSet set(folder, type, channels);
            // Each channel alone, then channel 2 a second time, neighbours, a pair in reverse, two
            // pairs that lie apart and the last two channels. With 11 channels that makes 17
            // outputs of one pass.
            std::vector<std::vector<int>> picks;
            for (int channel = 1; channel <= channels; ++channel)
                picks.push_back({channel});
            picks.insert(picks.end(),
                         {{2}, {3, 4}, {10, 9}, {1, 8}, {1, 9}, {channels - 1, channels}});
            for (const WidePass& wide : WithEveryWidth(passes)) {
                const std::string label = std::string(type.name) + ", " + std::to_string(channels) +
                                          " channels, " + wide.Label();
                const wxString where = folder / CaseName(wide.Label().c_str());
                MakeFolder(where);
                // Built anew for each pass, as the paths lie in that pass's own folder; the picks
                // stay the same.
                std::vector<SplitOutput> outputs;
                for (size_t i = 0; i < picks.size(); ++i)
                    outputs.emplace_back(where + wxString::Format("/Alone%zu.wav", i), picks[i]);
                PassObserver quiet({}, false);
                const SplitOutcome outcome = SplitInOnePass(Probed(set.parts[0]), outputs, quiet,
                                                            wide.pass.Settings(wide.vectors));
                ASSERT_TRUE(outcome.complete) << label << ": " << outcome.problem.Text();
                for (size_t i = 0; i < picks.size(); ++i) {
                    const std::string written =
                        StoredSamples(where + wxString::Format("/Alone%zu.wav", i));
                    // The reference is picked from the parts' bytes for each output, so an error
                    // common to all widths would show as well.
                    EXPECT_TRUE(written == PickedSamples(set.frames, channels * type.bytes,
                                                         type.bytes, picks[i]))
                        << label << ", pick " << i;
                }
            }
        }
    }
}

// Many outputs and blocks and stretches of a few frames keep workers waking
// one another all through the pass, and more workers than slots leave some
// asleep at its end: from one worker to eight, every pass ends with every
// output's samples.
TEST(ChannelSplitterTest, EveryCountOfWorkersEndsWithEverySample)
{
    const TypeCase type = {"24-bit", SF_FORMAT_PCM_24, 3};
    const int channels = 20;
    const PassBudget budgets[] = {
        {5 * channels * type.bytes, 2, 4000},
        {7 * channels * type.bytes, 4, 1500, 0, 3},
    };
    TempFolder folder;
    const NumberedSet set(folder, type, channels);
    std::vector<std::vector<int>> picks;
    for (int channel = 1; channel <= channels; ++channel)
        picks.push_back({channel});
    picks.insert(picks.end(), {{3, 4}, {12, 5}, {0, 7}});
    for (size_t budget = 0; budget < std::size(budgets); ++budget) {
        for (int workers = 1; workers <= 8; ++workers) {
            const std::string label =
                "budget " + std::to_string(budget) + ", " + std::to_string(workers) + " workers";
            const wxString where = folder / CaseName(label.c_str());
            MakeFolder(where);
            std::vector<SplitOutput> outputs;
            for (size_t i = 0; i < picks.size(); ++i)
                outputs.emplace_back(where + wxString::Format("/Out%zu.wav", i), picks[i]);
            SplitSettings settings;
            settings.budget = budgets[budget];
            settings.workers = workers;
            PassObserver quiet({}, false);
            const SplitOutcome outcome =
                SplitInOnePass(Probed(set.parts[0]), outputs, quiet, settings);
            ASSERT_TRUE(outcome.complete) << label << ": " << outcome.problem.Text();
            for (size_t i = 0; i < picks.size(); ++i) {
                EXPECT_TRUE(StoredSamples(where + wxString::Format("/Out%zu.wav", i)) ==
                            PickedSamples(set.frames, channels * type.bytes, type.bytes, picks[i]))
                    << label << ", output " << i;
            }
        }
    }
}
