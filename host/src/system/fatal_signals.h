// The signals whose default action ends the process, and how a run ends by one: the terminal is
// put back first, then the process ends by that same signal with its default action, so that the
// parent (a shell, make) sees what ended it and a crash keeps its core dump. Platform layer.
#pragma once

namespace host {

// The one list: every signal whose default action ends the process, with or without a core dump
// (HUP, INT, QUIT, ILL, TRAP, ABRT, BUS, FPE, USR1, SEGV, USR2, PIPE, ALRM, TERM, STKFLT, XCPU,
// XFSZ, VTALRM, PROF, IO, PWR, SYS and the real-time signals). KILL is left out: it cannot be
// handled.
bool endsProcessByDefault(int signalNumber);

// The run's signal dispositions, set once at start:
// - SIGPIPE and SIGXFSZ are ignored, so a failing write reports its error number (EPIPE, EFBIG);
// - every other signal whose default action ends the process runs `putBack` (which must be
//   async-signal-safe) and then ends the process by that signal, with its default action, over
//   any handler a library put there first (a sanitizer's, say);
// - but a signal the caller set to be ignored (nohup's HUP, a background job's INT) stays
//   ignored, and one the tool has given a meaning of its own, with handleUnlessIgnored before
//   this call, keeps it: there is never a moment when that signal would end the run instead;
// - at exit (std::exit) `putBack` runs too.
// The handlers run on one alternate stack, so a stack overflow is caught as well, and with every
// signal held. That is also the decision for the faults (SEGV, BUS, FPE, ILL): they are handled
// as every other ending signal, and a fault raised inside a handler, where it is held, makes the
// kernel end the process by that fault's default action at once instead of running a handler
// again on a state it cannot trust.
void installFatalSignalHandlers(void (*putBack)());

// Installs `handler` for the signal, with every signal held while it runs, unless the caller set
// the signal to be ignored. False when it stays ignored.
bool handleUnlessIgnored(int signalNumber, void (*handler)(int), int flags);

// Sets or clears SA_RESTART for the signal, only while `handler` is its handler (an ignored
// signal stays ignored): a call it interrupts is then made again, or fails with EINTR.
void letHandlerRestartCalls(int signalNumber, void (*handler)(int), bool restart);

// From inside a handler: ends the process by the signal with its default action. For a signal
// that stops the process it returns once the process is continued, with the handler back in
// place.
void raiseWithDefaultAction(int signalNumber);

// The one way a run ends, from the main flow or from a handler: the `putBack` given to
// installFatalSignalHandlers runs with every signal held, then the process exits with the status.
// A signal that arrives while the terminal is put back is let through before the exit, so one
// that ends the process still ends it by that signal, the terminal back; a caller whose own
// handler would take the terminal again (a continue) holds that signal before it ends. Neither
// atexit hooks nor destructors run; files are closed by the system. Async-signal-safe.
[[noreturn]] void exitProcess(int status);

}  // namespace host
