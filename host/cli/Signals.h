// SIGINT, SIGTERM, SIGHUP and SIGPIPE only raise a flag; the work loops look at it
// between buffers and unwind, so that temporary files are removed and no target is
// half written. A write to a pipe whose reader has gone fails with EPIPE, after the
// flag is up.
#ifndef EQHOST_SIGNALS_H
#define EQHOST_SIGNALS_H

void InstallInterruptHandlers();
// A signal also writes to this eventfd (-1: none), so that a loop asleep in poll wakes.
void SetInterruptWakeFd(int fd);
// And to this one (-1: none), for a watcher that bounds how long the end may take
// (the X connection's watchdog), whatever the woken loop is doing.
void SetInterruptWatchFd(int fd);
// The signal that arrived, or 0.
int InterruptSignal();
// Throws Interrupted once a signal has arrived.
void ThrowIfInterrupted();

#endif
