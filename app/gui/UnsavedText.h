// Before a command throws away text the user typed (Close, Load config): the question Save /
// Discard / Cancel, asked only when the text changed since it was last loaded or saved.
#pragma once

#include <functional>

namespace torvane::gui {

enum class UnsavedAnswer { Save, Discard, Cancel };

// Whether the command may go on. Without a change it goes on and nothing is asked; otherwise
// `ask` decides: Discard goes on, Cancel stops, and Save runs `save` and goes on only when it
// succeeded (a failed save has said why, and the text stays for the user to mend).
bool MayThrowAwayText(bool modified, const std::function<UnsavedAnswer()>& ask,
                      const std::function<bool()>& save);

}  // namespace torvane::gui
