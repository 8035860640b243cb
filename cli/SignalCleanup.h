// What has to be undone when a signal ends torvane half way: a terminal left without echo, the
// private temporary copy of a configuration, an editor still running. The handlers undo what is
// registered and then let the signal end the program as it would have.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace torvane::cli {

// Catches SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP, except those the program was started
// with ignored (a background job stays immune to Ctrl+C).
void InstallSignalCleanup();

// The terminal's settings to put back before the program ends or stops (Ctrl+Z), and those a
// prompt set, to set again when the program continues (fg).
void RegisterTerminal(int fd, const termios& settings, const termios& whileAsking);
void UnregisterTerminal();

// A private temporary folder and the one file in it, removed if a signal ends the program.
void RegisterTemporary(const char* file, const char* folder);
void UnregisterTemporary();

// An editor running in the foreground: Ctrl+C and Ctrl+\ are its to handle, and it is ended
// with the program on SIGTERM or SIGHUP.
void RegisterChild(pid_t child);
void UnregisterChild();

// Keeps the handlers from running while the registrations are changed.
class TBlockedSignals {
 public:
  TBlockedSignals();
  ~TBlockedSignals();
  TBlockedSignals(const TBlockedSignals&) = delete;
  TBlockedSignals& operator=(const TBlockedSignals&) = delete;

 private:
  sigset_t FOld;
};

}  // namespace torvane::cli
