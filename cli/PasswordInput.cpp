/*
 * Obtains passwords and yes-or-no answers from a descriptor, a private file or the controlling
 * terminal. The sources all end in ReadLine, which removes the line end and limits the length.
 * TakeNewPassword picks the source and then applies the key's length limit in one place, whichever
 * way the password came. Terminal questions go through /dev/tty, so they work even when standard
 * input or output is redirected. Echo is off only inside ReadHiddenLine, and the old settings are
 * registered for signal cleanup during that time.
 */
#include "PasswordInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "CliReport.h"
#include "InputFiles.h"
#include "PasswordText.h"
#include "SignalCleanup.h"

namespace torvane::cli {

namespace {

// One line of `fd` without its line end; nothing at the end of the input.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    char byte = 0;
    // Reading byte by byte leaves whatever follows the line end unread in the descriptor; a larger
    // read would swallow it.
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ECliFailure("cannot read the password: " + std::string(std::strerror(errno)));
    }
    if (got == 0) {
      // Input that ends at once gives nothing, while an empty line gives an empty string;
      // AskYesOnTerminal depends on the difference. A last line without a line end still counts as
      // a line.
      if (line.empty()) return std::nullopt;
      break;
    }
    if (byte == '\n') break;
    // Tested after the line end, so a line of exactly kMaxPasswordLine bytes is accepted and only
    // one more byte is refused.
    if (line.size() == kMaxPasswordLine) {
      throw ECliFailure("the password line is longer than " + std::to_string(kMaxPasswordLine) +
                        " bytes");
    }
    line += byte;
  }
  // Drops the carriage return of a file with CRLF line ends, which would otherwise become part of
  // the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The controlling terminal, opened for one question and closed after it.
class TTerminal {
 public:
  // O_NOCTTY keeps the open from changing which terminal controls the process.
  TTerminal() : FFd(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {
    if (FFd < 0) {
      throw ECliFailure("no terminal to ask on (" + std::string(std::strerror(errno)) +
                        "); use --password-file or --password-stdin in scripts");
    }
  }
  ~TTerminal() { close(FFd); }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  void Say(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = write(FFd, text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw ECliFailure("cannot write to the terminal: " + ErrnoText());
      done += static_cast<std::size_t>(put);
    }
  }

  std::optional<std::string> ReadAnswer() const { return ReadLine(FFd); }

  // One line typed without echo; the terminal's settings are back when this returns or throws,
  // and if a signal ends the program meanwhile.
  std::string ReadHiddenLine(const std::string& prompt) const {
    termios settings{};
    if (tcgetattr(FFd, &settings) != 0) {
      throw ECliFailure("cannot switch off the terminal's echo: " + ErrnoText());
    }
    termios hidden = settings;
    // Only the echo flags are cleared. Line mode is left as it was, so in the usual setting
    // Backspace still works and the line arrives on Enter.
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // Registered before the echo goes off, so there is no moment at which a signal could leave the
    // terminal silent.
    RegisterTerminal(FFd, settings, hidden);
    struct TRestore {
      int FFd;
      const termios& FSettings;
      ~TRestore() {
        // Settings first, then the registration: in the other order a signal in between would find
        // nothing to restore. TCSAFLUSH also discards typed input that was not read.
        tcsetattr(FFd, TCSAFLUSH, &FSettings);
        UnregisterTerminal();
      }
    } restore{FFd, settings};
    if (tcsetattr(FFd, TCSAFLUSH, &hidden) != 0) {
      throw ECliFailure("cannot switch off the terminal's echo: " + ErrnoText());
    }
    // Asked only now, so that nothing typed in answer can be echoed.
    Say(prompt);
    std::string line = ReadPasswordLine(FFd);
    Say("\n");  // the Enter typed was not echoed either
    return line;
  }

 private:
  static std::string ErrnoText() { return std::strerror(errno); }
  int FFd;
};

}  // namespace

std::string ReadPasswordLine(int fd) {
  return ReadLine(fd).value_or(std::string());
}

std::string ReadPasswordFile(const std::string& file) {
  const TInputFile input(file);
  // Only the read bits of group and others count: mode 0640 is refused because 0640 & 0044 is
  // 0040, while 0600 passes.
  if ((input.Mode() & (S_IRGRP | S_IROTH)) != 0) {
    // Masked with 07777 the mode has at most four octal digits, which fit here with the closing
    // zero.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", input.Mode() & 07777);
    throw ECliFailure(file, std::string("other users can read this password file (mode ") + mode +
                                "); make it private with: chmod 600 " + file);
  }
  try {
    // A pipe's first byte was read ahead. If it was the line end, the password is empty, and
    // reading on would wrongly return the second line.
    if (input.Head() == "\n") return {};
    std::string line = input.Head() + ReadLine(input.Fd()).value_or(std::string());
    // Needed when the byte read ahead is itself the carriage return: for "\r\n" ReadLine sees only
    // the line end and cannot remove it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  } catch (const ECliFailure& failure) {
    // ReadLine knows only a descriptor, so the file's name is added to its failures here.
    throw ECliFailure(file, failure.what());
  }
}

std::string AskNewPassword(const std::string& name) {
  const TTerminal terminal;
  std::string prompt = name + " (at most " + std::to_string(app::kPasswordLength) + " bytes): ";
  // The name opens this prompt and so gets a capital letter; in the second prompt it stands inside
  // the sentence and is left alone.
  prompt.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(prompt.front())));
  std::string first = terminal.ReadHiddenLine(prompt);
  std::string second = terminal.ReadHiddenLine("Repeat the " + name + ": ");
  // Compared in full, before any cutting, so a difference beyond the key's length is noticed too.
  if (first != second) throw ECliFailure("the two passwords differ; nothing was written");
  return first;
}

bool AskYesOnTerminal(const std::string& question) {
  const TTerminal terminal;
  terminal.Say(question + " [Y/n] ");
  for (;;) {
    const std::optional<std::string> read = terminal.ReadAnswer();
    // A closed terminal counts as no, although an empty line counts as yes, so the question can
    // neither repeat forever nor be agreed to by accident.
    if (!read) return false;
    const std::string& answer = *read;
    if (answer.empty() || answer == "y" || answer == "Y" || answer == "yes") return true;
    if (answer == "n" || answer == "N" || answer == "no") return false;
    terminal.Say("Please answer y or n: ");
  }
}

std::string TakeNewPassword(const NewPasswordSource& source, const std::string& name) {
  const std::string password = source.standardInput   ? ReadPasswordLine(STDIN_FILENO)
                               : !source.file.empty() ? ReadPasswordFile(source.file)
                                                      : AskNewPassword(name);
  // The cut ends on a whole character and can be shorter than kPasswordLength, so the messages
  // below give both sizes. Equal sizes mean that nothing had to be cut.
  const std::string cut = app::CutPassword(password);
  if (cut.size() == password.size()) return password;
  if (!source.allowCut) {
    throw ECliFailure("the password is " + std::to_string(password.size()) +
                      " bytes long, but the key holds " + std::to_string(app::kPasswordLength) +
                      "; give a shorter one, or --allow-cut to use its first " +
                      std::to_string(cut.size()) + " bytes; nothing was written");
  }
  PrintNote("only the first " + std::to_string(cut.size()) +
            " bytes of the password are used (the key holds " +
            std::to_string(app::kPasswordLength) + " bytes, cut on a whole character)");
  return password;
}

}  // namespace torvane::cli
