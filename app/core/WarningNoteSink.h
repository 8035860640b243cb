// The message after a save that went through in spite of warnings: "The files have been saved."
// and how many warnings the sealed XML carries, so that a user who saved past the marks in the
// editor is told once more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "MessageSink.h"

namespace torvane::app {

// The paragraph that counts the warnings ("" for none).
std::string WarningsNote(size_t warnings);

// Passes every message on to `messages`; the one that starts with "The files have been saved."
// gets WarningsNote for the warnings CheckConfigXml gives for `xmlText` (counted only then) as a
// paragraph of its own at the end. The text must outlive it.
class TWarningNoteSink : public IMessageSink {
 public:
  TWarningNoteSink(IMessageSink& messages, std::string_view xmlText)
      : FMessages(messages), FXmlText(xmlText) {}
  void ShowMessage(const std::string& text) override;
  void ShowWarning(const std::string& text) override { FMessages.ShowWarning(text); }

 private:
  IMessageSink& FMessages;
  std::string_view FXmlText;
};

}  // namespace torvane::app
