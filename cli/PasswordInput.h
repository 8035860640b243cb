// Passwords come from the terminal, typed without echo, or from the first line of standard
// input; never from the arguments or the environment, where other users' tools can see them.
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

// Asks for a new password twice on the controlling terminal without echo ("<label>: ", then
// "Repeat the <label>: "). Throws ECliFailure when there is no terminal or the two differ.
std::string AskNewPassword(const std::string& label);

// Asks a yes/no question on the controlling terminal; Enter means yes, end of input means no.
bool AskYesOnTerminal(const std::string& question);

// Tells the user, on standard error, when the password is longer than the key and is cut.
void NoteCutPassword(const std::string& password);

}  // namespace torvane::cli
