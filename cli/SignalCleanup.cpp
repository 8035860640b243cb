#include "SignalCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace torvane::cli {

namespace {

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Read by the handlers, so only plain storage: no allocation, nothing a handler cannot touch.
int gTerminalFd = -1;
termios gTerminalSettings{};
termios gTerminalWhileAsked{};  // what the prompt had set, put back after Ctrl+Z and fg
char gTemporaryFile[PATH_MAX] = {};
char gTemporaryFolder[PATH_MAX] = {};
pid_t gChild = 0;

void CopyPath(char (&to)[PATH_MAX], const char* from) {
  const std::size_t length = std::strlen(from);
  if (length >= PATH_MAX) {
    to[0] = '\0';
    return;
  }
  std::memcpy(to, from, length + 1);
}

void Undo() {
  if (gTerminalFd >= 0) tcsetattr(gTerminalFd, TCSAFLUSH, &gTerminalSettings);
  if (gTemporaryFile[0] != '\0') unlink(gTemporaryFile);
  if (gTemporaryFolder[0] != '\0') rmdir(gTemporaryFolder);
}

// Lets `signal` take its default action now, from inside its own handler.
void ActAsDefault(int signal) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the signal is delivered here
}

void OnSignal(int signal);

void Catch(int signal) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int other : kCaught) sigaddset(&action.sa_mask, other);
  sigaction(signal, &action, nullptr);
}

void OnSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGTSTP) {
    // Stop with the terminal as the user left it, and hide the typing again on fg.
    if (gTerminalFd >= 0) tcsetattr(gTerminalFd, TCSAFLUSH, &gTerminalSettings);
    ActAsDefault(SIGTSTP);
    Catch(SIGTSTP);
    if (gTerminalFd >= 0) tcsetattr(gTerminalFd, TCSAFLUSH, &gTerminalWhileAsked);
    errno = savedErrno;
    return;
  }
  if (gChild > 0) {
    // Ctrl+C and Ctrl+\ reach the editor too, which decides what they mean; how it ends is
    // what counts.
    if (signal == SIGINT || signal == SIGQUIT) {
      errno = savedErrno;
      return;
    }
    kill(gChild, SIGTERM);
  }
  Undo();
  ActAsDefault(signal);
  errno = savedErrno;
}

}  // namespace

void InstallSignalCleanup() {
  for (const int signal : kCaught) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) Catch(signal);
  }
}

TBlockedSignals::TBlockedSignals() {
  sigset_t all;
  sigemptyset(&all);
  for (const int signal : kCaught) sigaddset(&all, signal);
  sigprocmask(SIG_BLOCK, &all, &FOld);
}

TBlockedSignals::~TBlockedSignals() {
  sigprocmask(SIG_SETMASK, &FOld, nullptr);
}

void RegisterTerminal(int fd, const termios& settings, const termios& whileAsking) {
  TBlockedSignals blocked;
  gTerminalSettings = settings;
  gTerminalWhileAsked = whileAsking;
  gTerminalFd = fd;
}

void UnregisterTerminal() {
  TBlockedSignals blocked;
  gTerminalFd = -1;
}

void RegisterTemporary(const char* file, const char* folder) {
  TBlockedSignals blocked;
  CopyPath(gTemporaryFile, file);
  CopyPath(gTemporaryFolder, folder);
}

void UnregisterTemporary() {
  TBlockedSignals blocked;
  gTemporaryFile[0] = '\0';
  gTemporaryFolder[0] = '\0';
}

void RegisterChild(pid_t child) {
  TBlockedSignals blocked;
  gChild = child;
}

void UnregisterChild() {
  TBlockedSignals blocked;
  gChild = 0;
}

}  // namespace torvane::cli
