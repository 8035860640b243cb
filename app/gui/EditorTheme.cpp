/*
 * Turns a window palette into the editor's complete set of colours. EditorThemeFor judges the
 * paper light or dark by its luminance, picks the matching token table, and passes text, token,
 * mark and status colours through ReadableOn, which shifts a colour only when its contrast falls
 * short. Every contrast is worked out from RelativeLuminance, so the light or dark choice and the
 * corrections agree with each other. The two tables are constants shared by all calls; a theme
 * holds its own adjusted copies.
 */
#include "EditorTheme.h"

#include <Qsci/qscilexerhtml.h>

#include <algorithm>
#include <cmath>

namespace torvane::gui {

namespace {

using L = QsciLexerHTML;

// Dark enough to read on white paper.
const std::vector<TokenStyle> kLightPaperStyles = {
    {L::Default, QColor(0x00, 0x00, 0x00), false, false},  // text and white space
    {L::Tag, QColor(0x00, 0x00, 0x80), true, false},       // element names with < and >
    {L::UnknownTag, QColor(0x00, 0x00, 0x80), true, true},
    {L::XMLTagEnd, QColor(0x00, 0x00, 0x80), false, false},  // the "/>" of an empty element
    {L::Attribute, QColor(0x80, 0x00, 0x00), false, false},  // attribute names, xmlns too
    {L::UnknownAttribute, QColor(0x80, 0x00, 0x00), false, true},
    {L::OtherInTag, QColor(0x50, 0x50, 0x50), false, false},              // "=" and blanks between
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

// The same kinds, light enough to read on the dark papers of common dark themes; the same
// families of hue, so that a user who switches themes finds each kind where it was.
const std::vector<TokenStyle> kDarkPaperStyles = {
    {L::Default, QColor(0xE0, 0xE0, 0xE0), false, false},
    {L::Tag, QColor(0x7C, 0xB8, 0xFF), true, false},
    {L::UnknownTag, QColor(0x7C, 0xB8, 0xFF), true, true},
    {L::XMLTagEnd, QColor(0x7C, 0xB8, 0xFF), false, false},
    {L::Attribute, QColor(0xF2, 0xA3, 0x6B), false, false},
    {L::UnknownAttribute, QColor(0xF2, 0xA3, 0x6B), false, true},
    {L::OtherInTag, QColor(0xB8, 0xB8, 0xB8), false, false},
    {L::HTMLDoubleQuotedString, QColor(0xA5, 0xD6, 0xFF), false, false},
    {L::HTMLSingleQuotedString, QColor(0xA5, 0xD6, 0xFF), false, true},
    {L::HTMLNumber, QColor(0x7E, 0xE0, 0xC8), false, false},
    {L::HTMLValue, QColor(0x7E, 0xE0, 0xC8), false, true},
    {L::Entity, QColor(0xF0, 0x90, 0xF0), true, false},
    {L::CDATA, QColor(0xE0, 0xC8, 0x70), false, false},
    {L::XMLStart, QColor(0xFF, 0xB8, 0x70), true, false},
    {L::XMLEnd, QColor(0xFF, 0xB8, 0x70), false, false},
    {L::HTMLComment, QColor(0x8C, 0xD0, 0x8C), false, true},
    {L::SGMLDefault, QColor(0xC8, 0xA8, 0xFF), false, false},
    {L::SGMLCommand, QColor(0xC8, 0xA8, 0xFF), true, false},
    {L::SGMLParameter, QColor(0xC8, 0xA8, 0xFF), false, true},
    {L::SGMLBlockDefault, QColor(0xC8, 0xA8, 0xFF), true, true},
    {L::SGMLDoubleQuotedString, QColor(0x9C, 0xB8, 0xFF), false, false},
    {L::SGMLSingleQuotedString, QColor(0x9C, 0xB8, 0xFF), false, true},
    {L::SGMLSpecial, QColor(0xF0, 0x90, 0xF0), false, false},
    {L::SGMLComment, QColor(0x8C, 0xD0, 0x8C), false, false},
    {L::SGMLParameterComment, QColor(0x8C, 0xD0, 0x8C), true, false},
    {L::SGMLError, QColor(0xFF, 0x78, 0x78), true, false},
};

// Undoes the sRGB encoding of a channel in the range 0 to 1, because luminance adds up only in
// linear light: 0.5 gives about 0.214.
double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Blends the encoded channels, not linear light: share 0 gives `from`, 1 gives `to`. The result is
// opaque whatever the alpha of the two.
QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](double a, double b) { return a + (b - a) * share; };
  return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                          static_cast<float>(channel(from.greenF(), to.greenF())),
                          static_cast<float>(channel(from.blueF(), to.blueF())));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
// the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The two contrasts are equal at a luminance of about 0.179, well below middle grey: #808080 has
// about 0.216 and so counts as light.
bool IsDarkPaper(const QColor& paper) {
  return ContrastRatio(paper, Qt::white) > ContrastRatio(paper, Qt::black);
}

QColor ReadableOn(const QColor& ink, const QColor& paper, double contrast) {
  if (ContrastRatio(ink, paper) >= contrast) return ink.toRgb();
  // The target depends on the paper alone, so a light ink on a light paper is moved all the way
  // past the paper's own luminance towards black.
  const QColor target = IsDarkPaper(paper) ? QColor(Qt::white) : QColor(Qt::black);
  constexpr int kSteps = 64;
  // On such a path the contrast first falls and then rises, so the steps are tried in order from
  // the ink; the first that passes stays closest to the original colour.
  for (int step = 1; step < kSteps; ++step) {
    const QColor mixed = Mix(ink, target, double(step) / kSteps);
    if (ContrastRatio(mixed, paper) >= contrast) return mixed;
  }
  // Step 64 would be the target itself, so it is returned without a test; a demand above what the
  // paper allows still gets this best colour.
  return target;
}

const std::vector<TokenStyle>& XmlTokenStyles(bool darkPaper) {
  return darkPaper ? kDarkPaperStyles : kLightPaperStyles;
}

EditorTheme EditorThemeFor(const PaletteColours& palette) {
  EditorTheme theme;
  theme.paper = palette.base.toRgb();
  const bool dark = IsDarkPaper(theme.paper);
  // Settled before the caret and the plain text style, which both reuse it.
  theme.ink = ReadableOn(palette.text, theme.paper);
  theme.caret = theme.ink;
  theme.selectionBack = palette.highlight.toRgb();
  // Measured against the selection's background, not the paper, since that is what lies behind
  // selected text.
  theme.selectionInk = ReadableOn(palette.highlightedText, theme.selectionBack);
  // Each entry is copied, so the adjustments below leave the shared table untouched.
  for (TokenStyle token : XmlTokenStyles(dark)) {
    token.colour = token.style == L::Default ? theme.ink : ReadableOn(token.colour, theme.paper);
    theme.tokens.push_back(token);
  }
  // These two follow the editor's paper, also when they are used on the window's background
  // further down.
  const QColor error = dark ? QColor(0xFF, 0x60, 0x60) : QColor(0xD0, 0x00, 0x00);
  const QColor warning = dark ? QColor(0xFF, 0xC0, 0x40) : QColor(0xB0, 0x70, 0x00);
  // A squiggle is a thin line: it needs less contrast than text, but must still be seen.
  theme.errorMark = ReadableOn(error, theme.paper, 3.0);
  theme.warningMark = ReadableOn(warning, theme.paper, 3.0);
  // The window may be light where the paper is dark, so the colours are fitted again, now at the
  // full text contrast. On white, the warning's #B07000 has about 4.07:1: enough for a squiggle,
  // but darkened as text.
  theme.errorText = ReadableOn(error, palette.window);
  theme.warningText = ReadableOn(warning, palette.window);
  return theme;
}

}  // namespace torvane::gui
