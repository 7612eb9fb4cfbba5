// Writes the seed corpus of every fuzz target: a few small inputs each, of
// the shapes the readers meet (and are known to have been misled by), made
// with the same WAV writer the tests use. Run from the build folder:
//   fuzz/fuzz_make_corpus ../fuzz/corpus
// It rewrites the seeds (seed-*) and leaves the inputs libFuzzer found alone.
#include "TestSupport.h"
#include "WavBytes.h"

#include <wx/init.h>
#include <wx/strconv.h>
#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
using WavBytes::Chunk;

// Set once in main before the first seed function runs; Seed puts a folder for each target under
// it.
std::filesystem::path corpus;

// Creates the target's folder if needed, then replaces any file of the same name, so a second run
// gives the same set. The seed- prefix keeps these files apart from inputs stored under other
// names.
void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const std::filesystem::path folder = corpus / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ("seed-" + name), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Takes the low byte first, shifting eight bits further each round: Little(4096, 4) gives 00 10 00
// 00. A size above 8 would shift a 64-bit number out of range, which is undefined.
std::string Little(std::uint64_t number, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(number >> (8 * i) & 0xFF);
    return bytes;
}

// An RF64 file: the ds64 chunk gives the sizes, the data chunk's says 0xFFFFFFFF.
std::string Rf64(const std::string& samples)
{
    // Three 64-bit numbers and a 32-bit table length, 28 bytes in all. The third is the frame
    // count, where a frame takes four bytes.
    const std::string ds64 =
        Little(0, 8) + Little(samples.size(), 8) + Little(samples.size() / 4, 8) + Little(0, 4);
    // The ds64 chunk has to come straight after WAVE, so that a reader knows the real data size
    // before it meets the 0xFFFFFFFF in the data header.
    std::string body = "WAVE" + WavBytes::Chunks({{"ds64", ds64}, {"fmt ", WavBytes::Fmt(2)}}) +
                       "data" + Little(0xFFFFFFFF, 4) + samples;
    return "RF64" + Little(0xFFFFFFFF, 4) + body;
}

void WavSeeds()
{
    const std::string samples = WavBytes::Samples(2, 8, 1);
    const std::string fmt = WavBytes::Fmt(2);
    const std::string cue = WavBytes::Cue(2, {0, 4});
    const std::string labels = WavBytes::LabelList({{1, "Intro"}, {2, "Verse"}});
    Seed("WavLayout", "plain.wav", WavBytes::Riff({{"fmt ", fmt}, {"data", samples}}));
    Seed("WavLayout", "extensible.wav",
         WavBytes::Riff({{"fmt ", WavBytes::Fmt(2, 16)}, {"data", samples}}));
    Seed("WavLayout", "chunks-before.wav",
         WavBytes::Riff({{"fmt ", fmt},
                         {"bext", WavBytes::Bext("Desk", "A=PCM,F=48000\r\n", 48000)},
                         {"iXML", WavBytes::Ixml(2, 0)},
                         {"cue ", cue},
                         {"LIST", labels},
                         {"data", samples}}));
    Seed("WavLayout", "chunks-after.wav",
         WavBytes::Riff({{"fmt ", fmt}, {"data", samples}, {"cue ", cue}, {"LIST", labels}}));
    Seed("WavLayout", "unfinished.wav",
         WavBytes::Riff({{"fmt ", fmt}, {"data", samples, 0}, {"LIST", labels}}, 0));
    Seed("WavLayout", "unfinished-open.wav",
         WavBytes::Riff({{"fmt ", fmt}, {"data", samples, 0xFFFFFFFF}}, 0xFFFFFFFF));
    Seed("WavLayout", "cut-short.wav", WavBytes::Riff({{"fmt ", fmt}, {"data", samples, 4096}}));
    // The cue chunk claims nine points but holds one, and the label claims 4000 bytes for a
    // four-letter text, so neither number can be believed without checking it against the chunk's
    // end.
    Seed("WavLayout", "lying-labels.wav",
         WavBytes::Riff({{"fmt ", fmt},
                         {"cue ", WavBytes::Cue(9, {0})},
                         {"LIST", WavBytes::LabelList({{1, "Long", 4000}})},
                         {"data", samples}}));
    // Built by hand because RIFF pads a chunk of odd length to an even one, and here data follows
    // the three bytes of JUNK directly. The sum is WAVE (4), then each chunk's 8-byte header plus
    // its content: 16, 3 and the samples.
    Seed("WavLayout", "odd-unpadded.wav",
         "RIFF" + Little(4 + 8 + 16 + 8 + 3 + 8 + samples.size(), 4) + "WAVEfmt " + Little(16, 4) +
             fmt + "JUNK" + Little(3, 4) + "abc" + "data" + Little(samples.size(), 4) + samples);
    Seed("WavLayout", "rf64.wav", Rf64(samples));
    Seed("WavLayout", "wave64.w64", WavBytes::Wave64(2, samples));
}

void IxmlSeeds()
{
    const std::string ixml = WavBytes::Ixml(4, 0);
    Seed("IxmlTracks", "mono.txt", "3\nKick\n" + ixml);
    Seed("IxmlTracks", "stereo.txt", "1 2\nOverheads\n" + ixml);
    // The name holds characters that XML must escape, and the channels are out of order with a 0
    // among them.
    Seed("IxmlTracks", "wide.txt", "4 0 2\nBand & <Co>\n" + ixml);
    Seed("IxmlTracks", "empty-list.txt",
         "1\nVox\n<?xml version=\"1.0\"?><BWFXML><TRACK_LIST/></BWFXML>");
    Seed("IxmlTracks", "no-list.txt", "1 2\nKeys\n<BWFXML><NOTE>x</NOTE></BWFXML>\n");
    // With no closing BWFXML tag, the target requires an empty stem iXML, even though a track list
    // is present.
    Seed("IxmlTracks", "no-root.txt", "1\nKick\n<TRACK_LIST></TRACK_LIST>");
    // The stem has one channel, so the rewritten list must say TRACK_COUNT 1, whatever the
    // recording's own count of 2 says.
    Seed("IxmlTracks", "recorder-numbers.txt",
         "2\nSnare\n<BWFXML><TRACK_LIST>\n  <TRACK_COUNT>2</TRACK_COUNT>\n  "
         "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>SN</NAME></TRACK>\n</TRACK_LIST></BWFXML>");
}

// The length comes from the buffer, since UTF-16 and UTF-32 text is full of zero bytes that would
// end a C string early. The mark goes in front unconverted, so it must already be in the
// encoding's byte order.
std::string Encoded(const wxString& text, wxMBConv&& conversion, const std::string& mark)
{
    const wxCharBuffer bytes = text.mb_str(conversion);
    return mark + std::string(bytes.data(), bytes.length());
}

void ProfileSeeds()
{
    // Mixes line ends, stray blanks and lines without a usable comma. Its only letters beyond
    // ASCII also exist in ISO-8859-1, so the same text can be written in every encoding below.
    const wxString profile = wxString::FromUTF8("Kick drum on input 1\nKick, 1\n"
                                                "Overheads, 6 7\r\nBoth, -m 1-2\n"
                                                "Grosse Trommel \xC3\xA4\xC3\x9F, 2v0.5\n"
                                                "  Snare , 2p-6 \nno comma here\n,\nA,B,3\n");
    Seed("Profile", "utf8.txt", Encoded(profile, wxMBConvUTF8(), ""));
    Seed("Profile", "utf8-bom.txt", Encoded(profile, wxMBConvUTF8(), "\xEF\xBB\xBF"));
    Seed("Profile", "utf16le.txt", Encoded(profile, wxMBConvUTF16LE(), "\xFF\xFE"));
    Seed("Profile", "utf16be.txt", Encoded(profile, wxMBConvUTF16BE(), "\xFE\xFF"));
    // The explicit length of 4 keeps the mark's zero bytes; built from the bare literal, the
    // string would stop at the first of them.
    Seed("Profile", "utf32le.txt",
         Encoded(profile, wxMBConvUTF32LE(), std::string("\xFF\xFE\0\0", 4)));
    Seed("Profile", "utf32be.txt",
         Encoded(profile, wxMBConvUTF32BE(), std::string("\0\0\xFE\xFF", 4)));
    Seed("Profile", "latin1.txt", Encoded(profile, wxCSConv("ISO-8859-1"), ""));
    Seed("Profile", "utf16-odd.txt", "\xFF\xFEK\0i\0,\0 \0001");
}

void RemixSeeds()
{
    // Beside ordinary entries stand spellings on which number parsers differ (0x10, 010, inf, a
    // hexadecimal fraction), a value too large for a double (1e999), reversed ranges and an empty
    // entry.
    const char* const specs[] = {
        "1",
        "11 12",
        "1-2",
        "-m 1-2",
        "0 5",
        "2v0.5",
        "2p-6",
        "2i",
        "-a -p 1-3,5v0.2",
        "0x10 010",
        "1vinf 1v1e999 1p7000",
        "-3 v2 , 0,",
        "1-0",
        "-m -a 1",
        "-p -m 1",
        "1v0x1.8p1,2i-3.5e+1",
        "3-1",
        "1q",
        "",
    };
    int index = 0;
    // Files are numbered by position, from seed-1.txt to seed-19.txt, so an entry inserted in the
    // middle renames the seeds after it.
    for (const char* spec : specs)
        Seed("Remix", std::to_string(++index) + ".txt", spec);
}

void MixSeeds()
{
    // Bytes that pass through every sample type's extremes: zero, the
    // largest and smallest values, and for floats NaN and infinities.
    std::string samples;
    // The 24 bytes are a multiple of every sample size (1, 2, 3, 4 and 8), so each repeat starts
    // on a sample boundary. Read as little-endian 32-bit values, the second is the smallest
    // integer and the third the largest; as floats, the fourth is NaN and the fifth minus
    // infinity.
    const unsigned char pattern[] = {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F,
                                     0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0xFF,
                                     0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (int i = 0; i < 10; ++i)
        samples.append(reinterpret_cast<const char*>(pattern), sizeof pattern);
    const char* const specs[] = {"1-2", "-m 1-4 2v-1.5", "1p6,3i 0 4v1e10", "-a -p 1-6", "2"};
    for (int type = 0; type < 6; ++type) {
        // Two different entries for each sample type. The second head byte becomes 1 + (5 + i)
        // channels in the target, at least the six that the entries name: type 3 takes entries 3
        // and 0, with 9 and 6 channels.
        for (const int i : {type % 5, (type + 2) % 5}) {
            const std::string head{static_cast<char>(type), static_cast<char>(5 + i)};
            Seed("Mix", std::to_string(type) + "-" + std::to_string(i) + ".bin",
                 head + specs[i] + "\n" + samples);
        }
    }
}

void NameSeeds()
{
    Seed("RecordingNames", "parts.txt", "Gig_1.wav\nGig_2.wav\nGig_3.WAV\nGig_Kick.wav\n");
    Seed("RecordingNames", "missing.txt", "Gig_1.wav\nGig_3.wav\nnotes.txt\n");
    Seed("RecordingNames", "same-number.txt", "Gig_01.wav\nGig_1.wav\ngig_2.wav\n");
    Seed("RecordingNames", "one-take.txt", "Take_1.wav\t172800000\nTake_2.wav\t172800000\n");
    Seed("RecordingNames", "session.txt",
         "Show/00000001.WAV\nShow/00000002.WAV\nShow/Show_Kick.wav\n00000001.wav\n");
    // The long number is 2^64 + 1, which would wrap round to 1 in 64 bits and pass for a first
    // part.
    Seed("RecordingNames", "lookalikes.txt",
         "Gig_2024-03-05.wav\n_1.wav\n.hidden_1.wav\n.hidden_2.wav\nGig_18446744073709551617.wav\n"
         "B\xC3\xBChne_1.wav\nB\xC3\xBChne_2.wav\n");
}
} // namespace

void DeskMarkerSeeds()
{
    // Ten seconds at 48000, with the last marker exactly at the session's end, which the target
    // still accepts as within it.
    const std::string sound =
        DeskMarkerFile(48000, 32, 480000, {240000, 240000}, {0, 96000, 480000}, 3);
    Seed("DeskMarkers", "sound.txt", "480000 48000\n" + sound);
    Seed("DeskMarkers", "none.txt",
         "480000 48000\n" + DeskMarkerFile(48000, 32, 480000, {480000}, {}, 0));
    Seed("DeskMarkers", "other-rate.txt", "480000 44100\n" + sound);
    Seed("DeskMarkers", "cut-short.txt", "100000 48000\n" + sound);
    // 101 is one more than the hundred markers the target allows in a result.
    Seed("DeskMarkers", "too-many.txt",
         "480000 48000\n" + DeskMarkerFile(48000, 32, 480000, {480000}, {1, 2}, 101));
    Seed("DeskMarkers", "short-file.txt", "480000 48000\n" + sound.substr(0, 1000));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    // Must live until the seeds are written, as the profile seeds use wxWidgets' conversions.
    wxInitializer toolkit;
    corpus = argv[1];
    WavSeeds();
    IxmlSeeds();
    ProfileSeeds();
    RemixSeeds();
    MixSeeds();
    NameSeeds();
    DeskMarkerSeeds();
    return 0;
}
