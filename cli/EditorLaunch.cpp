/*
 * Chooses the editor and runs it as a child process, returning only when it has ended with status
 * 0. EditorCommand gives the words, and RunEditor appends the file and spawns them directly. The
 * child is registered for signal cleanup while it runs and unregistered once the wait is over.
 * Every other outcome becomes an ECliFailure that names the editor.
 */
#include "EditorLaunch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "CliReport.h"
#include "SignalCleanup.h"

extern char** environ;

namespace torvane::cli {

namespace {

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is cleared before the next word. Runs
      // of blanks add no empty words: "vim  -n" gives "vim" and "-n".
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// posix_spawn attributes that give the editor an empty signal mask and default dispositions,
// whatever torvane blocked while starting it.
class TSpawnAttributes {
 public:
  TSpawnAttributes() {
    posix_spawnattr_init(&FAttributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&FAttributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal that is ignored stays ignored across exec, so the ones that matter to an editor are
    // reset by name.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE}) {
      sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&FAttributes, &defaults);
    // Without these flags posix_spawn disregards the mask and the set stored above.
    posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttributes); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &FAttributes; }

 private:
  posix_spawnattr_t FAttributes{};
};

}  // namespace

std::vector<std::string> EditorCommand(const char* visual, const char* editor) {
  for (const char* variable : {visual, editor}) {
    if (variable == nullptr) continue;
    std::vector<std::string> words = SplitWords(variable);
    if (!words.empty()) return words;
  }
  return {"vi"};
}

void RunEditor(const std::vector<std::string>& command, const std::string& file) {
  std::vector<std::string> words = command;
  words.push_back(file);
  std::vector<char*> argv;
  // argv points into the strings of `words`, so that vector must not change until the spawn is
  // done.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string name = "the editor \"" + command.front() + "\"";
  const TSpawnAttributes attributes;
  pid_t child = 0;
  {
    // Registered before any signal can ask to end it.
    const TBlockedSignals blocked;
    // posix_spawnp returns the error number itself, so errno is not consulted. The child does not
    // keep the blocked mask, because the attributes replace it.
    const int error =
        posix_spawnp(&child, argv[0], nullptr, attributes.Get(), argv.data(), environ);
    if (error != 0) throw ECliFailure("cannot start " + name + ": " + std::strerror(error));
    RegisterChild(child);
  }
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Saved first, since unregistering may change errno.
  const int waitError = errno;
  // Once waited for, the process id can be given to another process, so it must not stay
  // registered as one to signal.
  UnregisterChild();
  if (waited < 0) throw ECliFailure("cannot wait for " + name + ": " + std::strerror(waitError));
  if (WIFSIGNALED(status)) {
    throw ECliFailure(name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                      strsignal(WTERMSIG(status)) + ")");
  }
  // waitpid was called without WUNTRACED, so a child not ended by a signal has exited and its
  // status is valid here.
  if (WEXITSTATUS(status) != 0) {
    throw ECliFailure(name + " exited with status " + std::to_string(WEXITSTATUS(status)));
  }
}

}  // namespace torvane::cli
