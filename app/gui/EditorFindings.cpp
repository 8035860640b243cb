/*
 * Draws findings as squiggles in the editor and turns them back into words. MarkFindings stores
 * each finding's place in the list as the indicator's value, and FindingMessageAt uses that value
 * to pick the finding, so both need the same list in the same order. The indicators' look is set
 * up separately.
 */
#include "EditorFindings.h"

#include <Qsci/qsciscintilla.h>

#include <QStringList>

namespace torvane::gui {

namespace {

using Sci = QsciScintillaBase;

int IndicatorOf(const XmlFinding& finding) {
  return finding.kind == XmlFinding::Kind::Error ? kErrorIndicator : kWarningIndicator;
}

}  // namespace

void SetUpFindingIndicators(QsciScintilla& editor, const QColor& error, const QColor& warning) {
  for (const auto& [indicator, colour] :
       {std::pair{kErrorIndicator, error}, {kWarningIndicator, warning}}) {
    editor.indicatorDefine(QsciScintilla::SquiggleIndicator, indicator);
    editor.setIndicatorForegroundColor(colour, indicator);
    editor.setIndicatorDrawUnder(false, indicator);
  }
}

void MarkFindings(QsciScintilla& editor, const std::vector<XmlFinding>& findings) {
  const auto length = static_cast<unsigned long>(editor.SendScintilla(Sci::SCI_GETLENGTH));
  // Clearing acts on the current indicator only, so each is selected first. Marks left behind
  // would carry places in an earlier list.
  for (const int indicator : {kErrorIndicator, kWarningIndicator}) {
    editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
    editor.SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, length);
  }
  for (size_t index = 0; index < findings.size(); ++index) {
    const XmlFinding& finding = findings[index];
    // An offset at or past the end is skipped, which also keeps the unsigned subtraction below
    // from wrapping.
    if (finding.length == 0 || finding.offset >= length) continue;
    editor.SendScintilla(Sci::SCI_SETINDICATORCURRENT,
                         static_cast<unsigned long>(IndicatorOf(finding)));
    // Stored from 1, because 0 means no mark: the finding at index 0 gets value 1.
    editor.SendScintilla(Sci::SCI_SETINDICATORVALUE, static_cast<unsigned long>(index + 1));
    // Clipped to the text: offset 95 and length 10 in a text of 100 bytes fill 5.
    editor.SendScintilla(
        Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(finding.offset),
        static_cast<long>(std::min<size_t>(finding.length, length - finding.offset)));
  }
}

QString FindingsList(const std::vector<XmlFinding>& findings) {
  QStringList lines;
  for (size_t index = 0; index < findings.size() && index < kListedFindings; ++index) {
    lines << QString::fromStdString(FindingText(findings[index]));
  }
  if (findings.size() > kListedFindings) {
    lines << QStringLiteral("... and %1 more").arg(findings.size() - kListedFindings);
  }
  return lines.join(QLatin1Char('\n'));
}

QString FindingMessageAt(QsciScintilla& editor, const std::vector<XmlFinding>& findings,
                         long position) {
  if (position < 0) return {};
  // Errors are asked first, so where both kinds overlap the error's message is returned.
  for (const int indicator : {kErrorIndicator, kWarningIndicator}) {
    const long value = editor.SendScintilla(Sci::SCI_INDICATORVALUEAT,
                                            static_cast<unsigned long>(indicator), position);
    if (value > 0 && static_cast<size_t>(value) <= findings.size()) {
      return QString::fromStdString(FindingText(findings[static_cast<size_t>(value) - 1]));
    }
  }
  return {};
}

}  // namespace torvane::gui
