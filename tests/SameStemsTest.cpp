// The same recordings give the same stems, byte for byte, on every system
// the program is built for and with either engine: the digests below were
// taken on Linux, and the Windows build is held to them under Wine.
#include "CliRunner.h"
#include "files/SoundPath.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>

namespace {
// FNV-1a: enough to tell two files apart, and the same everywhere.
std::uint64_t Digest(const std::string& bytes)
{
    // An empty input returns this start value unchanged. The products below wrap modulo 2^64,
    // which the language defines for unsigned types, so no system can differ.
    std::uint64_t hash = 0xcbf29ce484222325u;
    // Taken as unsigned because plain char is signed on some systems: the byte 0x80 would widen to
    // 0xFFFFFFFFFFFFFF80 there and give another digest.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

// Noise from a fixed seed (the standard fixes mt19937's numbers) at half
// scale, as 16-bit, 24-bit or float samples.
void WriteSeededWav(const wxString& path, int channels, int frames, int subtype, unsigned seed)
{
    // The generator's raw numbers are used without a distribution, since the standard leaves the
    // results of distributions to each library.
    std::mt19937 random(seed);
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = OpenSoundPath(path, SFM_WRITE, &info);
    // On failure this returns from the helper, so nothing below writes through a null handle.
    ASSERT_NE(file, nullptr) << path;
    std::vector<int> data(static_cast<size_t>(channels) * frames);
    for (int& sample : data)
        sample = static_cast<int>(static_cast<std::uint32_t>(random()) & 0xFFFFFF00u);
    // Half scale, so that the mixes below clip nowhere.
    for (int& sample : data)
        sample /= 2;
    if (subtype == SF_FORMAT_FLOAT) {
        std::vector<float> floats(data.size());
        // The halved samples are multiples of 128 and at most 2^30 in size, so 23 bits hold them.
        // A float has 24, so the conversion is exact and no rounding can differ between systems.
        for (size_t i = 0; i < data.size(); ++i)
            floats[i] = static_cast<float>(data[i] / 2147483648.0);
        sf_writef_float(file, floats.data(), frames);
    } else {
        sf_writef_int(file, data.data(), frames);
    }
    // Closing completes the header, so the program may read the file only after this.
    sf_close(file);
}

// One recording to split, in one sample format. The number of parts also decides whether its files
// are numbered.
struct SetCase
{
    const char* name;
    int subtype;
    std::vector<int> partFrames; // one: a single file
};

// The parts of a set differ in length, for example 3000 + 2500 + 1001 = 6501 frames, so parts that
// are swapped, dropped or cut short change the digests.
const SetCase kSets[] = {
    {"16-bit", SF_FORMAT_PCM_16, {4000}},
    {"24-bit in three parts", SF_FORMAT_PCM_24, {3000, 2500, 1001}},
    {"float in two parts", SF_FORMAT_FLOAT, {2048, 777}},
};

// Keys and Wide take the same two channels in opposite order, so swapped sides would show.
// Inverted flips the sign of channel 3, and Quiet lowers channel 1 by 6 dB, to about 0.501 of its
// level, which makes rounding part of what the digest covers.
const char* const kProfile = "Kick, 1\n"
                             "Snare, 2\n"
                             "Keys, 3 4\n"
                             "Pair mix, 1-2\n"
                             "Inverted, 3i\n"
                             "Wide, 4 3\n"
                             "Quiet, 1p-6\n";

// "set engine stem" and its digest, as the Linux build writes them.
const std::map<std::string, std::string> kDigests = {
    {"16-bit builtin Inverted.wav", "6b19c40d09dab50b"},
    {"16-bit builtin Keys.wav", "c498f71f442ba38d"},
    {"16-bit builtin Kick.wav", "69c879d3a634a296"},
    {"16-bit builtin Pair mix.wav", "d22ec8525a902677"},
    {"16-bit builtin Quiet.wav", "030f706210650f0f"},
    {"16-bit builtin Snare.wav", "115067f38c9863f0"},
    {"16-bit builtin Wide.wav", "d9e8fea8dac8fb55"},
    {"16-bit sox Inverted.wav", "cbd12cbb09396b7d"},
    {"16-bit sox Keys.wav", "1ff06cb62b6073c0"},
    {"16-bit sox Kick.wav", "ec80cac6ab08226c"},
    {"16-bit sox Snare.wav", "44e957e9f2cb1a9a"},
    {"16-bit sox Wide.wav", "e17060e5510c8238"},
    {"24-bit in three parts builtin Inverted.wav", "8d4f7d80097f626a"},
    {"24-bit in three parts builtin Keys.wav", "af37a913b0fbc59a"},
    {"24-bit in three parts builtin Kick.wav", "2fea0f8a1d39c1df"},
    {"24-bit in three parts builtin Pair mix.wav", "7dcba9ab6fc19bf3"},
    {"24-bit in three parts builtin Quiet.wav", "e2b1e3fab944dfbb"},
    {"24-bit in three parts builtin Snare.wav", "54b382e6a3a34a1c"},
    {"24-bit in three parts builtin Wide.wav", "bb95ed2805899824"},
    {"24-bit in three parts sox Inverted.wav", "4a01881f2529c6e8"},
    {"24-bit in three parts sox Keys.wav", "3f7a3cba91b9862c"},
    {"24-bit in three parts sox Kick.wav", "61729eb5446aa5e9"},
    {"24-bit in three parts sox Pair mix.wav", "70babce431df6821"},
    {"24-bit in three parts sox Quiet.wav", "a4a3f610e6b11f31"},
    {"24-bit in three parts sox Snare.wav", "1eb88f5d4577919a"},
    {"24-bit in three parts sox Wide.wav", "f22ddd3cfcdca2c6"},
    {"float in two parts builtin Inverted.wav", "fb93e719c9213429"},
    {"float in two parts builtin Keys.wav", "3762d60593e71d27"},
    {"float in two parts builtin Kick.wav", "f4ab6dfdc073a18e"},
    {"float in two parts builtin Pair mix.wav", "ad82321dcfe10302"},
    {"float in two parts builtin Quiet.wav", "c654494180264010"},
    {"float in two parts builtin Snare.wav", "cfb1ba32d717720b"},
    {"float in two parts builtin Wide.wav", "c5ca7e1e27b97c47"},
    {"float in two parts sox Inverted.wav", "a0de57f203cf70c0"},
    {"float in two parts sox Keys.wav", "085881fe7e7a1cf1"},
    {"float in two parts sox Kick.wav", "95ef8588dfc017df"},
    {"float in two parts sox Pair mix.wav", "345a39e1b1d6b9df"},
    {"float in two parts sox Quiet.wav", "ef6d717ef000f44d"},
    {"float in two parts sox Snare.wav", "51c4ea26e4ebca4e"},
    {"float in two parts sox Wide.wav", "a0d236f3cfa222e1"},
};

// Splits each set with either engine and compares the digest of each whole stem file, header
// included, with the table. A changed header therefore fails just as a changed sample does.
TEST_F(CliTest, TheSameSetsGiveTheSameStemsOnEverySystem)
{
    WriteTextFile(app / "profile.txt", kProfile);
    std::string seen;
    for (const SetCase& set : kSets) {
        TempFolder folder;
        const bool numbered = set.partFrames.size() > 1;
        for (size_t part = 0; part < set.partFrames.size(); ++part) {
            const wxString name =
                numbered ? wxString::Format("Take_%zu.wav", part + 1) : "Take.wav";
            // Parts get the seeds 17, 18 and 19, so none repeats the noise of another, while every
            // run and every system writes the same input.
            WriteSeededWav(folder / name, 4, set.partFrames[part], set.subtype,
                           static_cast<unsigned>(17 + part));
        }
        for (const char* engine : {"builtin", "sox"}) {
            // A new folder for each engine, since both write the same stem names and one engine's
            // files must not be taken for the other's.
            TempFolder out;
            // Only the first part is named; the program has to find the others by their numbers.
            const ProgramResult result =
                Cli({"--engine", engine, "--profile-file", app / "profile.txt", "--output-dir",
                     out.Path(), folder / (numbered ? "Take_1.wav" : "Take.wav")});
            ASSERT_EQ(result.exitCode, 0) << set.name << ", " << engine << ": " << result.err;
            // The stems skipped here are the ones that have no line in the table for 16-bit with
            // SoX. A new profile entry needs a digest for each set and engine, or it fails below
            // as unknown.
            for (const wxString& stem : FileNamesIn(out.Path())) {
                // SoX dithers a 16-bit mix or gain with noise of its own,
                // another each run.
                if (set.subtype == SF_FORMAT_PCM_16 && std::string(engine) == "sox" &&
                    (stem == "Pair mix.wav" || stem == "Quiet.wav"))
                    continue;
                const std::string key =
                    std::string(set.name) + " " + engine + " " + std::string(stem.utf8_str());
                // 16 hexadecimal digits and the closing null. The format pads with zeros, without
                // which a digest such as 030f706210650f0f would lose its first digit and not
                // match.
                char digest[17];
                std::snprintf(digest, sizeof digest, "%016" PRIx64,
                              Digest(ReadTextFile(out / stem)));
                // Noted before the comparison and in the table's own syntax, so that the printed
                // text holds matching, differing and unknown digests alike and can replace the
                // table's lines.
                seen += "    {\"" + key + "\", \"" + digest + "\"},\n";
                const auto expected = kDigests.find(key);
                if (expected == kDigests.end())
                    ADD_FAILURE() << "no digest for " << key;
                else
                    EXPECT_EQ(expected->second, digest) << key;
            }
        }
    }
    // The table as this system has it, to hold other systems to.
    if (HasFailure())
        std::printf("%s", seen.c_str());
}
} // namespace
