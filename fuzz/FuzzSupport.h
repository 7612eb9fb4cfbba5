#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the fuzz targets share: a property that must hold, and a folder of
// their own for the files an input is written to.

// Stops the run with the property that failed; libFuzzer and the corpus
// replay both report the input that broke it.
[[noreturn]] void FuzzFailed(const char* condition, const char* file, int line);

#define FUZZ_REQUIRE(condition)                                                                    \
    ((condition) ? static_cast<void>(0) : FuzzFailed(#condition, __FILE__, __LINE__))

// An empty folder for this input, the same for every input of a run.
wxString FuzzFolder();

// Writes bytes to the file name in FuzzFolder(); its path.
wxString FuzzFile(const wxString& name, const std::string& bytes);

// The whole file's bytes; empty when it cannot be read.
std::string FileBytes(const wxString& path);

// The input's first line (without its end) and the rest after it.
struct FirstLine
{
    std::string line;
    std::string rest;
};
FirstLine SplitFirstLine(const std::string& input);
