// SIGINT, SIGTERM, SIGHUP and SIGPIPE only raise a flag; the work loops look at it
// between buffers and unwind, so that temporary files are removed and no target is
// half written. A write to a pipe whose reader has gone fails with EPIPE, after the
// flag is up.
#ifndef EQHOST_SIGNALS_H
#define EQHOST_SIGNALS_H

void InstallInterruptHandlers();
// The signal that arrived, or 0.
int InterruptSignal();
// Throws Interrupted once a signal has arrived.
void ThrowIfInterrupted();

#endif
