// The probe's crash report: on SIGSEGV, SIGABRT or SIGUSR1 it writes the
// memory map and the call stack to "orvoapi-securities-<date>-<time>.coredump"
// in the working directory (standard error when the file cannot be created),
// then ends the process as an unhandled segmentation fault so that the
// system's core-dump handling applies. SIGPIPE is ignored.
#ifndef ORVO_CRASH_REPORT_H
#define ORVO_CRASH_REPORT_H

// Installs the handler once per process.
void installCrashReport();
void SigHandler(int sig);

#endif
