/*
 * Checks a text in two passes and turns what it finds into positioned errors and warnings. The
 * first pass loads the text into a document of its own, and a failure there ends the check with
 * one error. If the root has a config child, that document is then stripped of the child's
 * attributes and written out as the sealed text. The second pass runs the standard reader over the
 * typed text, and over the sealed text only if the typed one was accepted.
 */
#include "ConfigXmlCheck.h"

#include <algorithm>
#include <exception>

#include "AppMessages.h"
#include "PrivateNameTable.h"
#include "StandardXmlReader.h"
#include "TorvaneXml.h"
#include "UserMessages.h"

namespace torvane::app {

namespace {

using Kind = XmlFinding::Kind;

// For an error without a known place: it points at the start of the text and marks no characters.
XmlFinding Unmarked(const std::string& message) {
  return {Kind::Error, message, 1, 1, 0, 0};
}

size_t OffsetOf(std::string_view text, const xml::IXmlNode& node) {
  return OffsetOfReaderPosition(text, node.GetSourceLine(), node.GetSourcePos());
}

// A refusal of the sealed text that the text as typed does not show. Our reader skips a document
// type declaration only up to its first ">", so an internal subset leaves text before the root
// in what it writes; that is said at the declaration.
XmlFinding SealedRefusal(std::string_view text, const StandardReading& typed,
                         const std::string& sealed, size_t firstMark) {
  // Zero notes are asked for because only the refusal matters here; the changed references were
  // already collected from the typed text.
  const StandardReading reading = ReadAsStandardReader(sealed, 0);
  if (!reading.refused) return {};
  TLineCounter lines(text);
  if (typed.internalSubset != std::string_view::npos) {
    return FindingAt(lines, Kind::Warning, typed.internalSubset,
                     "a document type declaration with an internal subset: it is skipped only up "
                     "to its first \">\", and standard XML readers refuse the rest of it, which "
                     "the sealed XML keeps as text before the root element.");
  }
  // The line and column are counted in the sealed text, but the finding sits at firstMark, because
  // a sealed offset need not match any place in the typed text.
  TLineCounter sealedLines(sealed);
  const TextPosition at = sealedLines.At(reading.refusal.offset);
  return FindingAt(lines, Kind::Warning, firstMark,
                   "standard XML readers refuse the sealed XML at its line " +
                       std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
                       reading.refusal.what);
}

std::vector<XmlFinding> StandardReaderWarnings(std::string_view text, const std::string* sealed,
                                               size_t firstMark, size_t maxWarnings) {
  const StandardReading reading = ReadAsStandardReader(text, maxWarnings);
  std::vector<XmlFinding> warnings;
  TLineCounter lines(text);
  for (const StandardReaderNote& note : reading.changedReferences) {
    warnings.push_back(FindingAt(lines, Kind::Warning, note.offset, note.what));
    // A zero length means the reader named no extent, so the length FindingAt chose stays.
    if (note.length) warnings.back().length = note.length;
  }
  if (reading.refused) {
    warnings.push_back(
        FindingAt(lines, Kind::Warning, reading.refusal.offset, reading.refusal.what));
    if (reading.refusal.length) warnings.back().length = reading.refusal.length;
  } else if (sealed) {
    // SealedRefusal returns an empty finding when there is nothing to report, and its zero length
    // is the sign of that.
    if (XmlFinding refusal = SealedRefusal(text, reading, *sealed, firstMark); refusal.length) {
      warnings.push_back(std::move(refusal));
    }
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const XmlFinding& a, const XmlFinding& b) { return a.offset < b.offset; });
  // The cut comes after the sort, so the earliest places win: with a limit of 2 and notes at
  // offsets 5 and 9, a refusal at 7 displaces the note at 9, while one at 20 is itself dropped.
  if (warnings.size() > maxWarnings) warnings.resize(maxWarnings);
  return warnings;
}

std::vector<XmlFinding> CheckReadableText(std::string_view text, size_t firstMark,
                                          size_t maxWarnings) {
  const xml::Ref<xml::IXmlDocument> document = NewPrivateDocument();
  try {
    document->LoadXmlText(text);
  } catch (const xml::EXmlError& error) {
    // The reader's words in the user's language; the position is the finding's own.
    const std::string message = error.Text(UserLanguage());
    if (!error.HasPosition()) return {Unmarked(message)};
    TLineCounter lines(text);
    return {FindingAt(lines, Kind::Error,
                      OffsetOfReaderPosition(text, error.Line(), error.Column()), message)};
  }
  std::vector<XmlFinding> findings;
  TLineCounter lines(text);
  std::string sealed;
  bool sealable = false;
  const xml::Ref<xml::IXmlNode> root = document->GetRootElement();
  if (!root) {
    findings.push_back(FindingAt(lines, Kind::Error, firstMark, msg::kNoRootElement));
  } else if (const xml::Ref<xml::IXmlNode> config = root->FindChildElement("config"); !config) {
    findings.push_back(FindingAt(lines, Kind::Error, OffsetOf(text, *root), msg::kNoConfigElement));
  } else {
    // What the save writes, as it writes it.
    config->ClearAttrs();
    // Taken after ClearAttrs; otherwise a fault in attributes that the save drops would be
    // reported against the sealed text.
    sealed = document->GetXmlText();
    sealable = true;
  }
  if (!root) return findings;  // a standard reader refuses it as well, for the same reason
  // Without a config child there is no sealed text, so a null pointer limits the warnings to the
  // typed text.
  std::vector<XmlFinding> warnings =
      StandardReaderWarnings(text, sealable ? &sealed : nullptr, firstMark, maxWarnings);
  std::move(warnings.begin(), warnings.end(), std::back_inserter(findings));
  return findings;
}

}  // namespace

std::vector<XmlFinding> CheckConfigXml(std::string_view text, size_t maxWarnings) {
  const size_t firstMark = text.find_first_not_of(" \t\r\n");
  if (firstMark == std::string_view::npos) return {};
  try {
    return CheckReadableText(text, firstMark, maxWarnings);
  } catch (const std::exception& error) {
    return {Unmarked(UserErrorText(error))};
  } catch (...) {
    return {Unmarked("The text could not be checked.")};
  }
}

size_t CountXmlWarnings(std::string_view text) {
  // SIZE_MAX lifts the cap so that the count is complete. A text our own reader refuses counts as
  // 0, since the warnings are not reached.
  const std::vector<XmlFinding> findings = CheckConfigXml(text, SIZE_MAX);
  return static_cast<size_t>(std::count_if(findings.begin(), findings.end(),
                                           [](const auto& f) { return f.kind == Kind::Warning; }));
}

}  // namespace torvane::app
