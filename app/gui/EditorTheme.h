// The editor's colours, derived from the window's palette: paper, text, caret and selection
// from the palette, and a colour and font style for every kind of XML token, from a set made for
// light paper or one made for dark paper. Every colour that carries text is made readable on
// its paper: a contrast of at least 4.5:1, however unusual the palette.
#pragma once

#include <QColor>
#include <vector>

namespace torvane::gui {

struct TokenStyle {
  int style;  // a QsciLexerHTML style number, as the XML highlighter produces it
  QColor colour;
  bool bold;
  bool italic;
};

// The least contrast between text and its background (the usual rule for body text).
inline constexpr double kReadableContrast = 4.5;

// Relative luminance and contrast ratio (1 to 21) of sRGB colours, as accessibility guidelines
// define them.
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// `ink` when it reads well on `paper`; else `ink` moved towards white or black (whichever
// contrasts more with the paper) just far enough. Any paper has one of the two at 4.58:1 or more.
QColor ReadableOn(const QColor& ink, const QColor& paper, double contrast = kReadableContrast);

// Whether text on this paper should be light.
bool IsDarkPaper(const QColor& paper);

// Every style the highlighter gives XML text, in the set for light or for dark paper: element
// and attribute names, attribute values, text, CDATA sections, entity references, processing
// instructions, comments, document type declarations, and the symbols and white space inside
// tags. Each has a look of its own.
const std::vector<TokenStyle>& XmlTokenStyles(bool darkPaper);

// The palette's colours that the editor takes.
struct PaletteColours {
  QColor base;             // the paper of text entries
  QColor text;             // their text
  QColor highlight;        // the selection
  QColor highlightedText;  // selected text
  QColor window;           // the window's background, under the check's status line
};

struct EditorTheme {
  QColor paper, ink, caret, selectionBack, selectionInk;
  std::vector<TokenStyle> tokens;  // readable on the paper; the plain text style has `ink`
  QColor errorMark, warningMark;   // the squiggles under mistakes and warnings, on the paper
  QColor errorText, warningText;   // the status line's text, on the window's background
};

EditorTheme EditorThemeFor(const PaletteColours& palette);

}  // namespace torvane::gui
