/*
 * Adds a warning count to the message that follows a save, checking the XML text at that moment,
 * and forwards other messages unchanged.
 */
#include "WarningNoteSink.h"

#include "AppMessages.h"
#include "ConfigXmlCheck.h"

namespace torvane::app {

std::string WarningsNote(size_t warnings) {
  if (warnings == 0) return {};
  return "The sealed XML carries " + std::to_string(warnings) +
         (warnings == 1 ? " warning" : " warnings") +
         ": a program that reads it with a standard XML reader may refuse it or read other "
         "values.";
}

void TWarningNoteSink::ShowMessage(const std::string& text) {
  // A prefix test, so anything after the sentence is kept ahead of the note.
  if (!std::string_view(text).starts_with(msg::kFilesSaved)) return FMessages.ShowMessage(text);
  const std::string note = WarningsNote(CountXmlWarnings(FXmlText));
  FMessages.ShowMessage(note.empty() ? text : text + "\n\n" + note);
}

}  // namespace torvane::app
