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
        OverwritesInput,
        SoxMissing,
        InputUnreadable,
        InputsDiffer,
        ChannelMissing,
        OutputUnwritable,
        Collision,
        Busy,
        NoSpace,
        OutputFormat, // what the stems' file type cannot hold
    };

    Kind kind;
    wxString subject; // the file, entry or name it is about
    wxString message; // the whole sentence, naming the subject

    // As the window's log shows it.
    wxString LogText() const { return "\n\n" + message + " - aborting!"; }
};

// A value, or the refusal that kept it from being made.
template <typename T>
class Checked
{
public:
    Checked(T value) : content(std::move(value)) {}
    Checked(Refusal refusal) : content(std::move(refusal)) {}

    bool Ok() const { return std::holds_alternative<T>(content); }
    const T& Value() const { return std::get<T>(content); }
    T& Value() { return std::get<T>(content); }
    const Refusal& Why() const { return std::get<Refusal>(content); }

private:
    std::variant<T, Refusal> content;
};
