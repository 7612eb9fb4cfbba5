#include "platform/StopSignals.h"

#include <csignal>
#include <cstdlib>

#ifndef __WINDOWS__
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace Platform {

namespace {
volatile std::sig_atomic_t caughtSignal = 0;

#ifndef __WINDOWS__
// Written by the handler, read by an event loop: a self-pipe.
int wakeRead = -1;
int wakeWrite = -1;

void MakeWakePipe()
{
    int ends[2];
    if (wakeRead >= 0 || pipe(ends) != 0)
        return;
    for (int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
}
#endif

extern "C" void NoteSignal(int signal)
{
    if (caughtSignal == 0)
        caughtSignal = signal;
#ifndef __WINDOWS__
    // write() is safe here; a full pipe already wakes its reader.
    const int saved = errno;
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    }
    errno = saved;
#endif
}

// On Windows the C runtime turns a console's Ctrl-C into SIGINT and its
// Ctrl-Break into SIGBREAK.
const int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGBREAK
    SIGBREAK,
#endif
};
} // namespace

void CatchStopSignals()
{
#ifdef __WINDOWS__
    for (int signal : kStopSignals)
        std::signal(signal, NoteSignal);
#else
    MakeWakePipe();
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes on files go on; waits that the signal cuts short are
    // tried again by their callers.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
#endif
}

void ReleaseStopSignals()
{
    if (caughtSignal != 0)
        return;
    for (int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
}

int StopSignal()
{
    return caughtSignal;
}

int StopSignalDescriptor()
{
#ifdef __WINDOWS__
    return -1;
#else
    return wakeRead;
#endif
}

void DrainStopSignalDescriptor()
{
#ifndef __WINDOWS__
    char bytes[64];
    while (wakeRead >= 0 && read(wakeRead, bytes, sizeof bytes) > 0) {
    }
#endif
}

void EndAsStopSignalled()
{
    const int signal = caughtSignal != 0 ? static_cast<int>(caughtSignal) : SIGINT;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void FailWritesPastSizeLimit()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace Platform
