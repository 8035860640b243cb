#include "WarningNoteSink.h"

#include "AppMessages.h"
#include "ConfigXmlCheck.h"

namespace torvane::app {

std::string SavedMessage(size_t warnings) {
  std::string text = msg::kFilesSaved;
  if (warnings == 0) return text;
  return text + "\nThe sealed XML carries " + std::to_string(warnings) +
         (warnings == 1 ? " warning" : " warnings") +
         ": a program that reads it with a standard XML reader may refuse it or read other "
         "values.";
}

void TWarningNoteSink::ShowMessage(const std::string& text) {
  FMessages.ShowMessage(text == msg::kFilesSaved ? SavedMessage(CountXmlWarnings(FXmlText)) : text);
}

}  // namespace torvane::app
