#pragma once
// Keeps the terminal and stderr safe on every way the program's process can end, a SIGKILL or
// an abort included. The process forks once, before any thread starts: the parent stays behind
// as the guard and the child runs the program. The guard holds the terminal's modes as they
// were and everything the child writes to stderr; when the child ends, however it ends, the
// guard gives the terminal back if the child left it taken, shows the held stderr, and ends as
// the child ended (the same exit status, or the same signal). When the child stops, the guard
// gives the terminal back and stops too, so the shell's job control sees the program stopped.
#include <termios.h>

#include <string>

namespace host {

struct TerminalGuardSetup {
  std::string programName;  // for the guard's one line about a program's process that died
  termios saved{};          // the terminal's modes to give back
  std::string leaveScreen;  // what gives the screen back (the alternate screen, the cursor)
};

// Forks. Returns in the child, with stderr going to the guard; the parent never returns. False,
// with the reason, when the guard cannot be started (and nothing was changed).
bool StartTerminalGuard(const TerminalGuardSetup& setup, std::string& error);

// The child's side: whether the terminal is taken (raw mode, the program's screen), as the
// guard sees it. The child marks it as it takes and gives back the terminal; the guard clears
// it when it gives the terminal back for a child that stopped or died.
void MarkTerminalTaken(bool taken);
bool TerminalTaken();

// The child's side, safe in a signal handler: whether the guard has gone (killed outright, or
// aborted), which the child learns by the SIGHUP it is then sent.
bool GuardGone();

}  // namespace host
