#pragma once

#include <wx/string.h>

#include <utility>

// Why a step of reading or writing files failed, as a sentence naming the
// file; none when it did not. Below the plan a failure is no refusal: it
// happens once files are open, and the caller decides what it ends. Every
// function that gives one must have it looked at.
class [[nodiscard]] Problem
{
public:
    Problem() = default;
    // A sentence; an empty one is no problem.
    Problem(wxString sentence) : text(std::move(sentence)) {}
    Problem(const char* sentence) : text(sentence) {}

    // True when the step failed.
    explicit operator bool() const { return !text.empty(); }
    const wxString& Text() const { return text; }

private:
    wxString text;
};
