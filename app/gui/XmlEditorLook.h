// How the XML editor looks: its font, its margins and its colours, and a colour and font style
// for every kind of token the XML highlighter tells apart.
#pragma once

#include "EditorTheme.h"

class QsciScintilla;
class QsciLexerXML;

namespace torvane::gui {

// Attaches the highlighter and sets the editor up: "Courier New" 13 pixels high in every style,
// no gutter, a few pixels between the frame and the text, a horizontal scroll bar only while a
// line is wider than the editor, UTF-8 display, CR LF as the line break that Enter inserts, and
// the theme's colours.
void SetUpXmlEditor(QsciScintilla& editor, QsciLexerXML& highlighter, const EditorTheme& theme);

// Gives the editor and its highlighter the theme's colours (when the palette changes).
void ApplyEditorTheme(QsciScintilla& editor, QsciLexerXML& highlighter, const EditorTheme& theme);

// The horizontal scroll bar follows the widest line again, from scratch (after a new text).
void ResetEditorScrollWidth(QsciScintilla& editor);

}  // namespace torvane::gui
