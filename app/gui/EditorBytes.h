// The editor's document as bytes. The editor stores bytes and shows them as UTF-8; going
// through QString would replace every byte that is not valid UTF-8, so text moves through the
// editor's byte-level calls only.
#pragma once

#include <string>
#include <string_view>

class QsciScintilla;

namespace torvane::gui {

// Replaces the whole document with these bytes (NUL bytes included), puts the caret at the
// start and forgets the undo history: a text the program starts from.
void SetEditorBytes(QsciScintilla& editor, std::string_view bytes);

// Replaces the whole document with these bytes as one step that Undo takes back, and puts the
// caret at the start: what Load config does.
void ReplaceEditorBytes(QsciScintilla& editor, std::string_view bytes);

// The whole document, byte for byte.
std::string EditorBytes(QsciScintilla& editor);

// Puts the caret on a character the XML reader names: the line from 0, and the column as the
// reader counts it (from 0 on the first line, from 1 after a line break). The editor breaks
// lines where the reader does. A position past a line's end stops at that end.
void MoveCaretToReaderPosition(QsciScintilla& editor, int line, int column);

}  // namespace torvane::gui
