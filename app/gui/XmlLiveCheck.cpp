/*
 * Loads the editor's text into a document and, when that succeeds, scans the same text again for
 * what the reader lets pass. CheckXmlText deals with blank text and turns escaping exceptions into
 * findings; CheckReadableText does the work in between and returns early on a reader error.
 * Positions are byte offsets into the caller's text.
 */
#include "XmlLiveCheck.h"

#include <algorithm>
#include <exception>

#include "AppMessages.h"
#include "LaxXmlScan.h"
#include "PrivateNameTable.h"
#include "TorvaneXml.h"
#include "UserMessages.h"

namespace torvane::gui {

namespace {

// Length 0 at offset 0 means that no byte is marked; the message then carries no position either.
XmlFinding Unmarked(const std::string& message) {
  return {XmlFinding::Kind::Error, message, 0, 0};
}

// The reader's own message follows the position, in the words the save command also shows.
XmlFinding ReaderError(const std::string& text, const xml::EXmlError& error) {
  const std::string message = error.Text(app::UserLanguage());
  if (!error.HasPosition()) return Unmarked(message);
  TLineCounter lines(text);
  return FindingAt(lines, XmlFinding::Kind::Error,
                   OffsetOfReaderPosition(text, error.Line(), error.Column()), message);
}

std::vector<XmlFinding> CheckReadableText(const std::string& text, size_t firstMark,
                                          size_t maxWarnings) {
  const xml::Ref<xml::IXmlDocument> document = app::NewPrivateDocument();
  try {
    document->LoadXmlText(text);
  } catch (const xml::EXmlError& error) {
    return {ReaderError(text, error)};
  }
  // Runs only on text the reader has loaded, so a text with a reader error never gets warnings as
  // well.
  LaxXmlScan scan = ScanLaxXml(text, maxWarnings);
  std::vector<XmlFinding> findings;
  TLineCounter lines(text);
  const xml::Ref<xml::IXmlNode> root = document->GetRootElement();
  if (!root) {
    findings.push_back(
        FindingAt(lines, XmlFinding::Kind::Error, firstMark, app::msg::kNoRootElement));
  } else if (!root->FindChildElement("config")) {
    const size_t at = scan.rootOffset == std::string::npos ? firstMark : scan.rootOffset;
    findings.push_back(FindingAt(lines, XmlFinding::Kind::Error, at, app::msg::kNoConfigElement));
  }
  // Appended last, so an error about the root or `config` stays ahead of the warnings.
  std::move(scan.warnings.begin(), scan.warnings.end(), std::back_inserter(findings));
  return findings;
}

}  // namespace

std::vector<XmlFinding> CheckXmlText(const std::string& text, size_t maxWarnings) {
  const size_t firstMark = text.find_first_not_of(" \t\r\n");
  if (firstMark == std::string::npos) return {};
  try {
    return CheckReadableText(text, firstMark, maxWarnings);
  } catch (const std::exception& error) {
    return {Unmarked(app::UserErrorText(error))};
  } catch (...) {
    return {Unmarked("The text could not be checked.")};
  }
}

}  // namespace torvane::gui
