// How the XML editor looks: its font, its margins and a colour and font style for every kind of
// token the XML highlighter tells apart.
#pragma once

#include <QColor>
#include <vector>

class QsciScintilla;
class QsciLexerXML;

namespace torvane::gui {

struct TokenStyle {
  int style;  // a QsciLexerHTML style number, as the XML highlighter produces it
  QColor colour;
  bool bold;
  bool italic;
};

// Every style the highlighter gives XML text: element and attribute names, attribute values,
// text, CDATA sections, entity references, processing instructions, comments, document type
// declarations, and the symbols and white space inside tags. Each has a look of its own, dark
// enough to read on the white paper.
const std::vector<TokenStyle>& XmlTokenStyles();

// Attaches the highlighter and sets the editor up: "Courier New" 13 pixels high in every style,
// no margins, UTF-8 display, CR LF as the line break that Enter inserts.
void SetUpXmlEditor(QsciScintilla& editor, QsciLexerXML& highlighter);

}  // namespace torvane::gui
