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
  // The editor keeps its text in two parts around a gap where the last edit was. Both are copied
  // where they are (NUL bytes kept): asking for the text in one piece would move the gap to the
  // end, and the next key in the middle of a large text would move it back, a copy of half the
  // text each time.
  const auto gap = static_cast<size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION));
  std::string bytes;
  bytes.reserve(length);
  for (const auto& [from, size] :
       {std::pair{size_t{0}, std::min(gap, length)},
        std::pair{std::min(gap, length), length - std::min(gap, length)}}) {
    if (size == 0) continue;
    // The pointer comes back as the message's long result.
    const auto* part = reinterpret_cast<const char*>(
        editor.SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER,
                             static_cast<unsigned long>(from), static_cast<long>(size)));
    bytes.append(part, size);
  }
  return bytes;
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
