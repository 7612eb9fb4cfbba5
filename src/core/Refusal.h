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
    };

    Kind kind;
    wxString subject; // the file, entry or name it is about
    wxString message; // the whole sentence, naming the subject

    // As the window's log shows it.
    wxString LogText() const { return "\n\n" + message + " - aborting!"; }
};

// A value, or why it could not be made.
template <typename T, typename Reason = Refusal>
class Checked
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
