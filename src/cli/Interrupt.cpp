/*
 * Keeps a caught signal in a flag that callers poll, and later raises it again with its default
 * action to end the program.
 */
#include "cli/Interrupt.h"

#include <csignal>
#include <cstdlib>

namespace {
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void RememberSignal(int signal)
{
    caughtSignal = signal;
}
} // namespace

void CatchInterrupts()
{
    std::signal(SIGINT, RememberSignal);
    std::signal(SIGTERM, RememberSignal);
}

bool InterruptRequested()
{
    return caughtSignal != 0;
}

void EndAsInterrupted()
{
    const int signal = caughtSignal != 0 ? static_cast<int>(caughtSignal) : SIGINT;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // Reached only when the raised signal did not end the process.
    std::_Exit(128 + signal);
}
