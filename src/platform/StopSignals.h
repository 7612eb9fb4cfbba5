#pragma once

// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), turned
// into a request to stop that runs poll, so they can remove their unfinished
// files before the program ends. The handler only notes the signal: what
// it may do is limited to what is safe at any instant.
namespace Platform {

// From now on the stop signals are noted instead of ending the program at
// once. Safe to call more than once.
void CatchStopSignals();

// The stop signals end the program again, as before CatchStopSignals,
// unless one was caught already.
void ReleaseStopSignals();

// The stop signal caught first; 0 while none was.
int StopSignal();

// A descriptor that becomes readable once a stop signal is caught, for an
// event loop to wake on; -1 where there is none (poll StopSignal instead).
// Whoever wakes on it reads it empty with DrainStopSignalDescriptor.
int StopSignalDescriptor();
void DrainStopSignalDescriptor();

// Ends the program the way the caught signal would have ended it.
[[noreturn]] void EndAsStopSignalled();

// A write past the system's file size limit then fails and is cleaned up
// like any other failed write, instead of ending the program on the spot.
void FailWritesPastSizeLimit();

} // namespace Platform
