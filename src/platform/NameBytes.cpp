/*
 * Turns the raw bytes of file names and arguments into text and back without loss, and makes
 * readable forms of them. Off Windows one shared conversion does the decoding: KeepNameBytes hands
 * it to the toolkit for file names, and NameFromBytes uses it directly, so both give the same text
 * for the same bytes. ArgumentText builds on NameFromBytes and reports bytes it cannot decode
 * through EscapedBytes. ReadableText works on text already decoded, and its result no longer leads
 * back to the file.
 */
#include "platform/NameBytes.h"

#include <wx/strconv.h>

#include <string>
#include <vector>

#ifdef __WINDOWS__
#include <windows.h>

#include <shellapi.h>
#endif

namespace {
constexpr wxUint32 kFirstByteCharacter = 0x100000; // stands for byte 0x00
constexpr wxUint32 kLastByteCharacter = kFirstByteCharacter + 0xFF;

#ifndef __WINDOWS__
bool IsUnicodeCharacter(wchar_t c)
{
    // Where wchar_t is signed, a negative value becomes a huge one here and fails the upper bound.
    const auto code = static_cast<wxUint32>(c);
    return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
}

// The toolkit's UTF-8 conversion that keeps invalid bytes as private-use
// characters, made to give Unicode characters only: byte runs it would read
// as code points beyond Unicode or as surrogates (five-byte forms, F4 90 ..,
// ED A0 ..) are kept byte by byte as well, so that every name can be shown
// and handed on as UTF-8, and still comes back as it was.
class ByteKeepingUtf8 : public wxMBConvUTF8
{
public:
    ByteKeepingUtf8() : wxMBConvUTF8(MAP_INVALID_UTF8_TO_PUA) {}

    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override
    {
        // The first call only measures. With no srcLen the count takes in the ending NUL, which
        // passes through the loop like any other character.
        const size_t length = wxMBConvUTF8::ToWChar(nullptr, 0, src, srcLen);
        if (length == wxCONV_FAILED)
            return wxCONV_FAILED;
        std::vector<wchar_t> read(length);
        if (wxMBConvUTF8::ToWChar(read.data(), length, src, srcLen) == wxCONV_FAILED)
            return wxCONV_FAILED;
        std::wstring kept;
        for (wchar_t c : read) {
            if (IsUnicodeCharacter(c)) {
                kept += c;
                continue;
            }
            char bytes[8];
            // Encoding the refused character again gives back the bytes it was read from: ED A0 80
            // reads as D800 and is kept as U+1000ED, U+1000A0, U+100080.
            const size_t count = wxMBConvUTF8::FromWChar(bytes, sizeof bytes, &c, 1);
            if (count == wxCONV_FAILED)
                return wxCONV_FAILED;
            for (size_t i = 0; i < count; ++i)
                kept += static_cast<wchar_t>(kFirstByteCharacter +
                                             static_cast<unsigned char>(bytes[i]));
        }
        if (dst) {
            // One refused character grows into several, so the room needed is judged by kept, not
            // by the length measured above.
            if (kept.size() > dstLen)
                return wxCONV_FAILED;
            kept.copy(dst, kept.size());
        }
        return kept.size();
    }

    wxMBConv* Clone() const override { return new ByteKeepingUtf8; }
};

ByteKeepingUtf8& NameConversion()
{
    // Static because wxConvFileName keeps its address after KeepNameBytes returns.
    static ByteKeepingUtf8 conversion;
    return conversion;
}
#endif
} // namespace

void KeepNameBytes()
{
#ifndef __WINDOWS__
    wxConvFileName = &NameConversion();
#endif
}

#ifdef __WINDOWS__
wxArrayString WideProgramArguments()
{
    wxArrayString arguments;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.Add(wxString(words[i]));
    // The words lie in one block, freed only after each was copied.
    LocalFree(words);
    return arguments;
}
#endif

wxString NameFromBytes(const char* bytes)
{
#ifdef __WINDOWS__
    return wxString(bytes, wxConvLibc);
#else
    return wxString(bytes, NameConversion());
#endif
}

Checked<wxString> ArgumentText(int position, const char* bytes)
{
    const wxString text = NameFromBytes(bytes);
    // A failed conversion shows only as empty text from bytes that were not empty; a truly empty
    // argument passes here.
    if (text.empty() && bytes[0] != '\0')
        return Refusal{Refusal::Kind::NoRecording, EscapedBytes(bytes),
                       wxString::Format("argument %d cannot be read as a name: %s", position,
                                        EscapedBytes(bytes))};
    return text;
}

Refusal EmptyArgument(int position)
{
    return Refusal{Refusal::Kind::NoRecording, wxString(),
                   wxString::Format("argument %d is empty: it names no file or folder", position)};
}

wxString ReadableText(const wxString& text)
{
    wxString readable;
    readable.reserve(text.length());
    for (wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        readable +=
            code >= kFirstByteCharacter && code <= kLastByteCharacter ? wxUniChar(0xFFFD) : c;
    }
    return readable;
}

wxString EscapedBytes(const char* bytes)
{
    wxString escaped;
    for (const char* at = bytes; *at; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        // The backslash is escaped too, as \x5C, so a name holding the letters \xE9 is not
        // mistaken for the byte E9.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            escaped += static_cast<char>(byte);
        else
            escaped += wxString::Format("\\x%02X", byte);
    }
    return escaped;
}
