#include "XmlEditorLook.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QFont>

#include "EditorFindings.h"

namespace torvane::gui {

namespace {

constexpr int kEditorFontPixels = 13;
constexpr int kTextMarginPixels = 4;  // between the frame and the text, on the left

// The editor takes font sizes in points; the window is laid out in pixels (which Qt scales with
// the screen), so the point size follows the logical resolution.
QFont EditorFont(const QsciScintilla& editor) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(kEditorFontPixels * 72.0 / editor.logicalDpiY());
  return font;
}

}  // namespace

void ApplyEditorTheme(QsciScintilla& editor, QsciLexerXML& highlighter, const EditorTheme& theme) {
  highlighter.setDefaultPaper(theme.paper);
  highlighter.setDefaultColor(theme.ink);
  highlighter.setPaper(theme.paper);  // every style, those without a colour of their own too
  for (const TokenStyle& token : theme.tokens) highlighter.setColor(token.colour, token.style);
  // The highlighter's styles reach the editor when it is attached.
  editor.setLexer(&highlighter);
  editor.setCaretForegroundColor(theme.caret);
  editor.setSelectionBackgroundColor(theme.selectionBack);
  editor.setSelectionForegroundColor(theme.selectionInk);
  editor.setMarginsBackgroundColor(theme.paper);
  SetUpFindingIndicators(editor, theme.errorMark, theme.warningMark);
}

void SetUpXmlEditor(QsciScintilla& editor, QsciLexerXML& highlighter, const EditorTheme& theme) {
  // Embedded scripts are an HTML matter; configuration files are plain XML.
  highlighter.setScriptsStyled(false);

  const QFont font = EditorFont(editor);
  highlighter.setDefaultFont(font);
  highlighter.setFont(font);  // every style: columns line up whatever the token
  for (const TokenStyle& token : theme.tokens) {
    QFont styled = font;
    styled.setBold(token.bold);
    styled.setItalic(token.italic);
    highlighter.setFont(styled, token.style);
    highlighter.setEolFill(false, token.style);
  }

  editor.setUtf8(true);
  editor.setFont(font);
  ApplyEditorTheme(editor, highlighter, theme);
  // No gutter: the line numbers, symbol and fold margins all take no room.
  for (int margin = 0; margin < editor.margins(); ++margin) editor.setMarginWidth(margin, 0);
  editor.SendScintilla(QsciScintillaBase::SCI_SETMARGINLEFT, 0UL, kTextMarginPixels);
  editor.SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  ResetEditorScrollWidth(editor);
  editor.setEolMode(QsciScintilla::EolWindows);
}

void ResetEditorScrollWidth(QsciScintilla& editor) {
  editor.SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1UL);
}

}  // namespace torvane::gui
