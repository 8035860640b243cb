// Findings of the XML check shown in the editor: a squiggle under each marked one, red for
// mistakes and another colour for warnings, and its message as a tooltip where the mouse rests.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

#include "XmlFinding.h"

class QsciScintilla;

namespace torvane::gui {

using app::XmlFinding;

// The editor's indicators for findings (numbers reserved for the program, not for the lexer).
inline constexpr int kErrorIndicator = 8;
inline constexpr int kWarningIndicator = 9;

// Defines the two squiggles in these colours; call again when the colours change.
void SetUpFindingIndicators(QsciScintilla& editor, const QColor& error, const QColor& warning);

// Replaces the marks with those of `findings`. Each mark carries its finding's index, so that it
// can be found again where the text has moved since.
void MarkFindings(QsciScintilla& editor, const std::vector<XmlFinding>& findings);

// Every finding's message, one a line, as the status line's tooltip lists them (at most
// kListedFindings, then how many more there are).
inline constexpr size_t kListedFindings = 20;
QString FindingsList(const std::vector<XmlFinding>& findings);

// The message of the finding marked at this editor position, or "" when none is.
QString FindingMessageAt(QsciScintilla& editor, const std::vector<XmlFinding>& findings,
                         long position);

}  // namespace torvane::gui
