// A profile file's bytes, in any encoding: read into entries or refused as
// unreadable, naming the file; the entries read, written again in UTF-8 and
// in UTF-16 and UTF-32 with their byte-order marks, read back the same.
#include "FuzzSupport.h"

#include "core/Profile.h"

#include <wx/strconv.h>

#include <cstdint>
#include <string>

namespace {
std::string Encoded(const wxString& text, wxMBConv&& conversion, const std::string& mark)
{
    const wxCharBuffer bytes = text.mb_str(conversion);
    return mark + std::string(bytes.data(), bytes.length());
}

void RequireSameEntries(const Profile& read, const Profile& again)
{
    FUZZ_REQUIRE(again.entries.size() == read.entries.size());
    for (size_t i = 0; i < read.entries.size(); ++i) {
        FUZZ_REQUIRE(again.entries[i].outputName == read.entries[i].outputName);
        FUZZ_REQUIRE(again.entries[i].remixSpec == read.entries[i].remixSpec);
        FUZZ_REQUIRE(again.entries[i].line == static_cast<int>(i) + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FuzzFolder();
    const wxString path =
        FuzzFile("Band.txt", std::string(reinterpret_cast<const char*>(data), size));
    const Checked<Profile> profile = ReadProfileEntries(path);
    if (!profile.Ok()) {
        FUZZ_REQUIRE(profile.Why().kind == Refusal::Kind::ProfileUnreadable);
        FUZZ_REQUIRE(profile.Why().subject == path);
        return 0;
    }
    const Profile& read = profile.Value();
    FUZZ_REQUIRE(read.fileName == "Band.txt");
    int line = 0;
    wxString text;
    for (const ProfileEntry& entry : read.entries) {
        FUZZ_REQUIRE(entry.line > line);
        line = entry.line;
        // The name ends before the first comma; the channels start after
        // the last comma that leaves any ("Kick, 1," reads "1,").
        FUZZ_REQUIRE(entry.outputName.Find(',') == wxNOT_FOUND);
        FUZZ_REQUIRE(!entry.remixSpec.empty());
        FUZZ_REQUIRE(entry.remixSpec.Find('\n') == wxNOT_FOUND &&
                     entry.outputName.Find('\n') == wxNOT_FOUND);
        // A blank before the comma keeps an empty name a line with one.
        text += entry.outputName + " , " + entry.remixSpec + "\n";
    }
    if (text.empty())
        return 0;
    const std::string encodings[] = {
        Encoded(text, wxMBConvUTF8(), "\xEF\xBB\xBF"),
        Encoded(text, wxMBConvUTF16LE(), "\xFF\xFE"),
        Encoded(text, wxMBConvUTF16BE(), "\xFE\xFF"),
        Encoded(text, wxMBConvUTF32LE(), std::string("\xFF\xFE\0\0", 4)),
    };
    for (const std::string& bytes : encodings) {
        // UTF-16LE's mark and a first character U+0000 are UTF-32LE's mark.
        if (&bytes == &encodings[1] && text[0] == '\0')
            continue;
        const Checked<Profile> again = ReadProfileEntries(FuzzFile("Again.txt", bytes));
        FUZZ_REQUIRE(again.Ok());
        RequireSameEntries(read, again.Value());
    }
    return 0;
}
