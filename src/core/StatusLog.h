#pragma once

#include <wx/string.h>

// Where progress and problems are reported. Neither call adds a line break.
class StatusLog
{
public:
    virtual ~StatusLog() = default;
    virtual void LogReplace(const wxString& text) = 0;
    virtual void LogAppend(const wxString& text) = 0;
};
