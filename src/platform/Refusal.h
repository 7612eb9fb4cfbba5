#pragma once

#include <wx/string.h>

#include <utility>
#include <variant>

// Why a run cannot start. Nothing has been written when one is given.
struct Refusal
{
    enum class Kind {
        NotWav,
        NoParts,
        NoRecording,
        PartMissing,
        NotParts,
        NoProfile,
        ProfileUnreadable,
        NotPlainName,
        NotRemix,
        NoEntries,
        SameOutput,
        OverwritesInput,
        SoxMissing,
        InputUnreadable,
        InputUnfinished, // a part's header left open, which SoX misreads
        InputsDiffer,
        ChannelMissing,
        OutputUnwritable,
        Collision,
        Busy,
        NoSpace,
        OutputFormat,     // what the stems' file type cannot hold
        FolderUnwritable, // the folder the outputs go to takes no new file
        Span,             // a part of the recording to keep that it does not hold
    };

    Refusal(Kind why, wxString about, wxString sentence)
        : kind(why), subject(std::move(about)), message(std::move(sentence))
    {
    }

    Kind kind;
    wxString subject; // the file, entry or name it is about
    wxString message; // the whole sentence, naming the subject
    // The profile line it is about, when one line is its cause; the message
    // leaves the line out, as the window's log always has.
    wxString profile; // the profile's file name
    int line = 0;     // from 1; 0 when about no single line

    // The message after the profile line, as compilers name a place:
    // "Band.txt:7: not a remix specification: Friday show".
    wxString LocatedText() const
    {
        if (line == 0)
            return message;
        return wxString::Format("%s:%d: ", profile, line) + message;
    }
};

// A value, or why it could not be made.
template <typename T, typename Reason = Refusal> class Checked
{
public:
    Checked(T value) : content(std::move(value)) {}
    Checked(Reason reason) : content(std::move(reason)) {}

    bool Ok() const { return std::holds_alternative<T>(content); }
    // Only when Ok.
    const T& Value() const { return std::get<T>(content); }
    T& Value() { return std::get<T>(content); }
    // Only when not Ok.
    const Reason& Why() const { return std::get<Reason>(content); }

private:
    std::variant<T, Reason> content;
};
