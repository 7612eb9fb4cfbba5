#pragma once

// Turns SIGINT and SIGTERM into a request to stop that long runs poll, so
// they can remove their unfinished files before the program ends.
void CatchInterrupts();

bool InterruptRequested();

// Ends the program the way the caught signal would have ended it.
[[noreturn]] void EndAsInterrupted();
