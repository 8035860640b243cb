#include "EditorBytes.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace torvane::gui {

namespace {

void ReplaceAll(QsciScintilla& editor, std::string_view bytes) {
  // SCI_SETTEXT stops at the first NUL byte; clearing and appending with a length keeps them.
  editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
  editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                       bytes.data());
}

}  // namespace

void SetEditorBytes(QsciScintilla& editor, std::string_view bytes) {
  // Without undo records the editor copies neither the old text nor the new one into its undo
  // history, which makes setting a large text several times faster.
  editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  ReplaceAll(editor, bytes);
  editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
  editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  editor.SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
  editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
}

void ReplaceEditorBytes(QsciScintilla& editor, std::string_view bytes) {
  editor.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  ReplaceAll(editor, bytes);
  editor.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
  editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
}

std::string EditorBytes(QsciScintilla& editor) {
  const auto length = static_cast<size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  if (length == 0) return {};
  // The editor's own contiguous buffer: one copy, and NUL bytes are kept.
  const auto* text = static_cast<const char*>(
      editor.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  return std::string(text, length);
}

void MoveCaretToReaderPosition(QsciScintilla& editor, int line, int column) {
  const long lines = editor.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  if (line < 0 || column < 0 || lines <= 0) return;
  const auto target = static_cast<unsigned long>(std::min<long>(line, lines - 1));
  const long start = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, target);
  const long end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, target);
  const long offset = line == 0 ? column : std::max(column - 1, 0);
  editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                       static_cast<unsigned long>(std::min(start + offset, end)));
  editor.setFocus();
}

}  // namespace torvane::gui
