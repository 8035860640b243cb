// Learning that the editor's text changes, at a cost that does not grow with the text.
#pragma once

#include <functional>

class QObject;
class QsciScintilla;

namespace torvane::gui {

// Calls `changed` (in `context`) whenever the editor's text is about to change: typing, paste,
// undo, a whole new text.
//
// The editor's notices of inserted and deleted text, and the textChanged signal made from them,
// are switched off: with each such notice the editor also counts the characters from the start
// of the text up to the change for its accessibility events, which costs a key in the middle of
// a text of 25 MB more than a hundred milliseconds. The notices given before a change carry no
// such cost. Nothing else in the window uses the others.
void WatchTextChanges(QsciScintilla& editor, QObject* context, std::function<void()> changed);

}  // namespace torvane::gui
