#include "XmlEditorLook.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QFont>

namespace torvane::gui {

namespace {

constexpr int kEditorFontPixels = 13;

// The editor takes font sizes in points; the window is laid out in pixels and is not rescaled
// for other screen resolutions, so the point size follows the screen's.
QFont EditorFont(const QsciScintilla& editor) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(kEditorFontPixels * 72.0 / editor.logicalDpiY());
  return font;
}

}  // namespace

const std::vector<TokenStyle>& XmlTokenStyles() {
  using L = QsciLexerHTML;
  static const std::vector<TokenStyle> styles = {
      {L::Default, QColor(0x00, 0x00, 0x00), false, false},  // text and white space
      {L::Tag, QColor(0x00, 0x00, 0x80), true, false},       // element names with < and >
      {L::UnknownTag, QColor(0x00, 0x00, 0x80), true, true},
      {L::XMLTagEnd, QColor(0x00, 0x00, 0x80), false, false},  // the "/>" of an empty element
      {L::Attribute, QColor(0x80, 0x00, 0x00), false, false},  // attribute names, xmlns too
      {L::UnknownAttribute, QColor(0x80, 0x00, 0x00), false, true},
      {L::OtherInTag, QColor(0x50, 0x50, 0x50), false, false},  // "=" and blanks between
      {L::HTMLDoubleQuotedString, QColor(0x00, 0x00, 0xE0), false, false},  // attribute values
      {L::HTMLSingleQuotedString, QColor(0x00, 0x00, 0xE0), false, true},
      {L::HTMLNumber, QColor(0x00, 0x60, 0x90), false, false},
      {L::HTMLValue, QColor(0x00, 0x60, 0x90), false, true},
      {L::Entity, QColor(0xA0, 0x00, 0xA0), true, false},  // &amp; &#60; ...
      {L::CDATA, QColor(0x80, 0x60, 0x00), false, false},
      {L::XMLStart, QColor(0x8A, 0x40, 0x00), true, false},  // "<?target"
      {L::XMLEnd, QColor(0x8A, 0x40, 0x00), false, false},   // "?>"
      {L::HTMLComment, QColor(0x00, 0x70, 0x00), false, true},
      // Document type declarations.
      {L::SGMLDefault, QColor(0x4B, 0x00, 0x82), false, false},
      {L::SGMLCommand, QColor(0x4B, 0x00, 0x82), true, false},  // DOCTYPE, ELEMENT, ...
      {L::SGMLParameter, QColor(0x4B, 0x00, 0x82), false, true},
      {L::SGMLBlockDefault, QColor(0x4B, 0x00, 0x82), true, true},  // the internal subset
      {L::SGMLDoubleQuotedString, QColor(0x30, 0x50, 0xC0), false, false},
      {L::SGMLSingleQuotedString, QColor(0x30, 0x50, 0xC0), false, true},
      {L::SGMLSpecial, QColor(0xA0, 0x00, 0xA0), false, false},
      {L::SGMLComment, QColor(0x00, 0x70, 0x00), false, false},
      {L::SGMLParameterComment, QColor(0x00, 0x70, 0x00), true, false},
      {L::SGMLError, QColor(0xC0, 0x00, 0x00), true, false},
  };
  return styles;
}

void SetUpXmlEditor(QsciScintilla& editor, QsciLexerXML& highlighter) {
  // Embedded scripts are an HTML matter; configuration files are plain XML.
  highlighter.setScriptsStyled(false);

  const QFont font = EditorFont(editor);
  highlighter.setDefaultFont(font);
  highlighter.setFont(font);  // every style: columns line up whatever the token
  highlighter.setDefaultPaper(Qt::white);
  for (const TokenStyle& token : XmlTokenStyles()) {
    QFont styled = font;
    styled.setBold(token.bold);
    styled.setItalic(token.italic);
    highlighter.setFont(styled, token.style);
    highlighter.setColor(token.colour, token.style);
    highlighter.setPaper(Qt::white, token.style);
    highlighter.setEolFill(false, token.style);
  }

  editor.setUtf8(true);
  editor.setFont(font);
  editor.setLexer(&highlighter);
  // No gutter: the line numbers, symbol and fold margins all take no room.
  for (int margin = 0; margin < editor.margins(); ++margin) editor.setMarginWidth(margin, 0);
  editor.setEolMode(QsciScintilla::EolWindows);
}

}  // namespace torvane::gui
