// The guard around every change of what the terminal holds. Platform layer.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace host {

// The signals that stop a process for job control; SIGCONT, which continues it, is their
// counterpart. Both tools handle, hold and let through this one list.
inline constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The set of these signals.
sigset_t signalSetOf(std::initializer_list<int> signalNumbers);

// Holds every signal back for its lifetime: no handler runs while the terminal (or what a handler
// knows of it) changes, so a handler always finds the change either not begun or complete. A
// signal that arrives meanwhile is handled when the guard ends. Holding SIGTTOU also keeps a
// terminal call from stopping the process should a job control shell move it to the background
// between a foreground test and the call. Faults of the running instruction cannot be held: the
// kernel ends the process by them at once. Async-signal-safe.
class HeldSignals {
 public:
  // Stops::LetThrough leaves the stop signals and SIGCONT deliverable: a write that a stop
  // interrupts neither cuts nor ends, and its handler waits for the continue.
  enum class Stops { Held, LetThrough };
  explicit HeldSignals(Stops stops = Stops::Held);
  // Holds only these: for a wait that lets them in again (ppoll with before()), so that none
  // can come between the last look at what their handlers note and the wait.
  explicit HeldSignals(const sigset_t& signals);
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The mask from before the guard.
  const sigset_t* before() const { return &before_; }

 private:
  sigset_t before_;
};

// Holds these signals until the process ends: for an ending that must not be begun again, nor
// have a handler take the terminal back once it has been put back. Async-signal-safe.
void holdUntilTheEnd(const sigset_t& signals);

}  // namespace host
