#include "host/terminal/terminal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

// Signals that ask the process to end or to stop; sent to the guard (the process the shell
// knows), they are passed on to the program's process, which acts on them.
constexpr int kPassedOn[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                             SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGXFSZ, SIGTSTP, SIGTTIN,   SIGTTOU, SIGCONT};
// Held stderr beyond this keeps only its newest part: what a dying program said last.
constexpr size_t kHeldBytes = size_t(1) << 20;

// Shared with the child across the fork.
std::atomic<bool>* gTaken = nullptr;
pid_t gGuardPid = 0;
std::atomic<unsigned long long> gPending{0};  // a bit per signal number to pass on

void OnPassedOn(int signal) {
  gPending.fetch_or(1ull << signal);
}

// SIGCHLD only has to end the wait.
void OnChild(int) {}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= size_t(n);
  }
}

void WriteAll(int fd, const std::string& text) {
  WriteAll(fd, text.data(), text.size());
}

class Guard {
 public:
  Guard(const TerminalGuardSetup& setup, pid_t child, int heldFd)
      : setup_(setup), child_(child), heldFd_(heldFd) {}
  [[noreturn]] void Run();

 private:
  void ReadHeld();
  void ShowHeld();
  void GiveTerminalBack();
  void PassOn();
  [[noreturn]] void EndAs(int status);

  const TerminalGuardSetup& setup_;
  pid_t child_;
  int heldFd_;
  std::string held_;
  size_t droppedBytes_ = 0;
};

void Guard::ReadHeld() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(heldFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) {
        close(heldFd_);
        heldFd_ = -1;
      }
      return;
    }
    held_.append(buffer, size_t(n));
    if (held_.size() > 2 * kHeldBytes) {
      droppedBytes_ += held_.size() - kHeldBytes;
      held_.erase(0, held_.size() - kHeldBytes);
    }
  }
}

void Guard::ShowHeld() {
  if (heldFd_ >= 0) ReadHeld();
  if (droppedBytes_ > 0) {
    WriteAll(STDERR_FILENO, setup_.programName + ": " + std::to_string(droppedBytes_) +
                                " bytes of earlier messages were dropped\n");
    droppedBytes_ = 0;
  }
  WriteAll(STDERR_FILENO, held_);
  held_.clear();
}

void Guard::GiveTerminalBack() {
  if (!gTaken->exchange(false)) return;
  WriteAll(STDOUT_FILENO, setup_.leaveScreen);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &setup_.saved);
}

void Guard::PassOn() {
  const unsigned long long pending = gPending.exchange(0);
  for (int signal : kPassedOn) {
    if ((pending & (1ull << signal)) != 0) kill(child_, signal);
  }
}

void Guard::EndAs(int status) {
  GiveTerminalBack();
  if (WIFEXITED(status)) {
    ShowHeld();
    _exit(WEXITSTATUS(status));
  }
  const int signal = WTERMSIG(status);
  const char* name = sigabbrev_np(signal);
  const char* description = sigdescr_np(signal);
  held_ += setup_.programName + ": the program's process was ended by SIG" +
           (name != nullptr ? name : std::to_string(signal)) + " (" +
           (description != nullptr ? description : "unknown signal") + ")\n";
  ShowHeld();
  // The same end for the shell: the same signal, without a second core dump.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  for (int passed : kPassedOn) ::signal(passed, SIG_DFL);
  ::signal(signal, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void Guard::Run() {
  // The handlers only note what came; the loop acts on it between waits.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  for (int signal : kPassedOn) sigaddset(&blocked, signal);
  sigset_t waiting;
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  for (int signal : kPassedOn) sigdelset(&waiting, signal);
  sigdelset(&waiting, SIGCHLD);
  struct sigaction note {};
  note.sa_handler = OnPassedOn;
  sigemptyset(&note.sa_mask);
  for (int signal : kPassedOn) sigaction(signal, &note, nullptr);
  struct sigaction child {};
  child.sa_handler = OnChild;
  sigemptyset(&child.sa_mask);
  sigaction(SIGCHLD, &child, nullptr);
  signal(SIGPIPE, SIG_IGN);   // a closed stderr is no reason to leave the terminal broken
  signal(SIGWINCH, SIG_IGN);  // the child has it from the terminal itself
  fcntl(heldFd_, F_SETFL, fcntl(heldFd_, F_GETFL) | O_NONBLOCK);

  for (;;) {
    int status = 0;
    const pid_t changed = waitpid(child_, &status, WNOHANG | WUNTRACED);
    if (changed == child_ && (WIFEXITED(status) || WIFSIGNALED(status))) EndAs(status);
    if (changed == child_ && WIFSTOPPED(status)) {
      // Stopped (SIGTSTP, which the child answered by giving the terminal back, or a SIGSTOP,
      // which it could not): the shell gets its terminal and sees the job stopped.
      GiveTerminalBack();
      ShowHeld();
      raise(SIGSTOP);
      kill(child_, SIGCONT);
      continue;
    }
    PassOn();
    pollfd held{heldFd_, POLLIN, 0};
    const int ready = ppoll(&held, heldFd_ >= 0 ? 1 : 0, nullptr, &waiting);
    if (ready > 0) ReadHeld();
  }
}

}  // namespace

bool StartTerminalGuard(const TerminalGuardSetup& setup, std::string& error) {
  void* shared = mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    error = std::strerror(errno);
    return false;
  }
  gTaken = new (shared) std::atomic<bool>(false);
  int held[2];
  if (pipe2(held, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  const pid_t guardPid = getpid();
  const pid_t child = fork();
  if (child < 0) {
    error = std::strerror(errno);
    close(held[0]);
    close(held[1]);
    return false;
  }
  if (child == 0) {
    close(held[0]);
    dup2(held[1], STDERR_FILENO);
    close(held[1]);
    // A guard that is killed outright cannot give the terminal back: the program's process
    // then gives it back itself and ends at once (see GuardGone).
    gGuardPid = guardPid;
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != guardPid) raise(SIGHUP);
    return true;
  }
  close(held[1]);
  Guard(setup, child, held[0]).Run();
}

void MarkTerminalTaken(bool taken) {
  if (gTaken != nullptr) *gTaken = taken;
}

bool TerminalTaken() {
  return gTaken != nullptr && *gTaken;
}

bool GuardGone() {
  return gGuardPid != 0 && getppid() != gGuardPid;
}

}  // namespace host
