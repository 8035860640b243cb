#include "EditorChanges.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>

namespace torvane::gui {

namespace {

// With no assistive technology listening, the editor's accessible object only costs: the editor
// counts the characters from the start of the text to the caret for it after every key. Qt makes
// a new one whenever something asks for it, a screen reader that starts later included.
void ForgetIdleAccessible(QsciScintilla& editor) {
  if (QAccessible::isActive()) return;
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&editor)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
  }
}

}  // namespace

void WatchTextChanges(QsciScintilla& editor, QObject* context, std::function<void()> changed) {
  using Sci = QsciScintillaBase;
  constexpr int kBefore = Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE;
  editor.SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(kBefore));
  QObject::connect(&editor, &Sci::SCN_MODIFIED, context,
                   [&editor, changed = std::move(changed)](int, int type, const char*, int, int,
                                                           int, int, int, int, int) {
                     if (!(type & kBefore)) return;
                     ForgetIdleAccessible(editor);
                     changed();
                   });
}

}  // namespace torvane::gui
