// Starting the user's editor on a file, without a shell: nothing in $VISUAL or $EDITOR is
// interpreted beyond splitting it into words at blanks.
#pragma once

#include <string>
#include <vector>

namespace torvane::cli {

// The editor command as words: $VISUAL, else $EDITOR, else "vi"; a variable that is unset or
// holds only blanks counts as absent. Quotes, $ and ; are ordinary characters.
std::vector<std::string> EditorCommand(const char* visual, const char* editor);

// Runs `command` with `file` as its last argument, searched in $PATH, and waits for it. Throws
// ECliFailure when it cannot be started, exits with a status other than 0 or is ended by a
// signal. While it runs, Ctrl+C is the editor's to handle, and SIGTERM ends it with torvane.
void RunEditor(const std::vector<std::string>& command, const std::string& file);

}  // namespace torvane::cli
