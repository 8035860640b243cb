// Passwords come from the terminal, typed without echo, or from the first line of standard input
// or of a private file; never from the arguments or the environment, where other users' tools
// can see them.
#pragma once

#include <cstddef>
#include <string>

namespace torvane::cli {

// Longest line taken as a password. Only the first 16 bytes are used, but the line is read whole
// to cut it on a character boundary; a longer one is refused rather than read without end.
inline constexpr std::size_t kMaxPasswordLine = 1024;

// The first line of `fd`, without its line end (LF, or CR LF), read byte by byte so that nothing
// after it is consumed. Throws ECliFailure on a read error or a line that is too long.
std::string ReadPasswordLine(int fd);

// The first line of `file`, as ReadPasswordLine reads it. Throws ECliFailure naming the file when
// it cannot be read, or when other users may read it: a password there is no secret.
std::string ReadPasswordFile(const std::string& file);

// Asks for a new password twice on the controlling terminal without echo: `name` is "password"
// or "new password", and the prompts read "Password (at most 16 bytes): " and "Repeat the
// password: ". Throws ECliFailure when there is no terminal or the two differ.
std::string AskNewPassword(const std::string& name);

// Asks a yes/no question on the controlling terminal; Enter means yes, end of input means no.
bool AskYesOnTerminal(const std::string& question);

// Where seal and rekey take the new password from, as the command line says.
struct NewPasswordSource {
  bool standardInput = false;  // --password-stdin: the first line of standard input
  std::string file;            // --password-file: the first line of this file; empty for none
  bool allowCut = false;       // --allow-cut: a longer password is cut to the key's length
  bool FromTerminal() const { return !standardInput && file.empty(); }
};

// The new password from its source (`name` as AskNewPassword takes it). One longer than the key
// is refused with ECliFailure, unless the source allows the cut, which is then noted on
// standard error: a user who typed a long passphrase should not find most of it unused.
std::string TakeNewPassword(const NewPasswordSource& source, const std::string& name);

}  // namespace torvane::cli
