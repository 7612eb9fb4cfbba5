#pragma once

#include "platform/Refusal.h"

#include <wx/string.h>

// File names and arguments are bytes on Unix-like systems, and an old card
// may hold names that are not UTF-8 (a Latin-1 "Café_1.wav"). The program
// holds them as text whose every byte finds its way back: valid UTF-8 as the
// characters it encodes, each other byte as a private-use character
// (U+100000 plus the byte) that becomes that byte again on its way to the
// system. On Windows names are UTF-16 already and nothing changes.

// Makes the toolkit read and write every file name that way: folder
// listings, dropped files, paths handed to the system, to libsndfile and to
// SoX. Called once the toolkit has started, by both programs and the tests.
void KeepNameBytes();

#ifdef __WINDOWS__
#include <wx/arrstr.h>

// The program's arguments as the system holds them, in UTF-16: main's
// narrow ones went through the ANSI code page, which has no CJK, no emoji
// and turns a C1 control into another character.
wxArrayString WideProgramArguments();
#endif

// The text a name or argument of the system stands for, every byte kept.
wxString NameFromBytes(const char* bytes);

// The program's argument at position (from 1, as the shell counts) as text;
// refused, naming it by position and bytes, when it cannot be read as a name.
Checked<wxString> ArgumentText(int position, const char* bytes);

// An argument that is empty names no file: refused rather than taken for the
// current folder.
Refusal EmptyArgument(int position);

// Text fit to show: each byte that is not valid UTF-8 as U+FFFD, as file
// managers show such names.
wxString ReadableText(const wxString& text);

// The bytes of a name with every byte outside printable ASCII written as
// \xHH: "Caf\xE9_1.wav".
wxString EscapedBytes(const char* bytes);
