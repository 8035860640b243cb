// Runs the built torvane program as a user would: in a folder of the test's choosing, with
// standard input from a text, without a controlling terminal unless the test gives it one.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

extern char** environ;

namespace torvane::cli::testing {

using app::testing::ReadFile;
using app::testing::TempFolder;
using app::testing::WriteFile;

using Env = std::map<std::string, std::optional<std::string>>;  // set, or unset with nullopt

struct RunOptions {
  RunOptions(std::string inFolder = ".", std::string standardInput = "", Env environment = {},
             std::string outputFile = "")
      : folder(std::move(inFolder)),
        input(std::move(standardInput)),
        env(std::move(environment)),
        output(std::move(outputFile)) {}
  std::string folder;  // the working folder
  std::string input;   // standard input
  Env env;
  std::string output;  // a file for standard output instead of the one the run returns
};

struct RunResult {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

// The environment of the test with `changes` applied; VISUAL and EDITOR are unset unless given,
// so that a user's own editor never starts.
inline std::vector<std::string> Environment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::optional<std::string>> all = {{"VISUAL", std::nullopt},
                                                           {"EDITOR", std::nullopt}};
  for (const auto& [name, value] : changes) all[name] = value;
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (all.count(text.substr(0, text.find('='))) == 0) env.push_back(text);
  }
  for (const auto& [name, value] : all) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

inline RunResult ResultOf(int status, const std::string& outFile, const std::string& errFile) {
  RunResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(outFile).value_or("");
  result.err = ReadFile(errFile).value_or("");
  return result;
}

// Starts torvane with `args`. The child is a session of its own, so it has no controlling
// terminal, unless `terminal` names a pseudo-terminal it then takes as one (and as its standard
// input, when the options give no input). Standard output and error go to files in `scratch`.
inline pid_t StartTorvane(std::vector<std::string> args, const RunOptions& options,
                          const TempFolder& scratch, const char* terminal = nullptr) {
  WriteFile(scratch / "stdin", options.input);
  std::vector<std::string> argv = {TORVANE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);
  const std::string in = scratch / "stdin", err = scratch / "stderr";
  const std::string out = options.output.empty() ? scratch / "stdout" : options.output;
  const pid_t child = fork();
  if (child != 0) return child;
  setsid();
  int input = -1;
  if (terminal != nullptr) {
    input = open(terminal, O_RDWR);  // the first terminal a session leader opens is its own
    ioctl(input, TIOCSCTTY, 0);
  }
  if (terminal == nullptr || !options.input.empty()) input = open(in.c_str(), O_RDONLY);
  dup2(input, 0);
  dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
  dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
  if (chdir(options.folder.c_str()) != 0) _exit(126);
  execve(argvPointers[0], argvPointers.data(), envPointers.data());
  _exit(127);
}

inline RunResult Torvane(std::vector<std::string> args, const RunOptions& options = {}) {
  const TempFolder scratch;
  const pid_t child = StartTorvane(std::move(args), options, scratch);
  int status = 0;
  waitpid(child, &status, 0);
  return ResultOf(status, scratch / "stdout", scratch / "stderr");
}

// A pseudo-terminal for torvane to ask on: the test plays the user at its other end.
class FakeTerminal {
 public:
  FakeTerminal() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    FName = ptsname(FMaster);
    // Held open by the test, so that the terminal's settings can be read after torvane ended.
    FSlave = open(FName.c_str(), O_RDWR | O_NOCTTY);
  }
  ~FakeTerminal() {
    close(FSlave);
    close(FMaster);
  }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  const char* Name() const { return FName.c_str(); }

  // Reads what torvane shows until `text` has appeared (false when torvane fell silent for ten
  // seconds without showing it: a hang, not a measurement).
  bool WaitFor(const std::string& text) {
    while (FShown.find(text, FSeenUpTo) == std::string::npos) {
      pollfd ready{FMaster, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return false;
      char block[4096];
      const ssize_t got = read(FMaster, block, sizeof block);
      if (got <= 0) return false;
      FShown.append(block, static_cast<std::size_t>(got));
    }
    FSeenUpTo = FShown.find(text, FSeenUpTo) + text.size();
    return true;
  }
  void Type(const std::string& text) const {
    if (write(FMaster, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("cannot type on the pseudo-terminal");
    }
  }
  // Everything torvane showed on the terminal so far.
  const std::string& Shown() const { return FShown; }
  bool Echoes() const {
    termios settings{};
    tcgetattr(FSlave, &settings);
    return (settings.c_lflag & ECHO) != 0;
  }

 private:
  int FMaster = -1;
  int FSlave = -1;
  std::string FName;
  std::string FShown;
  std::size_t FSeenUpTo = 0;
};

}  // namespace torvane::cli::testing
