#include <algorithm>
#include <iostream>

#include "AppMessages.h"
#include "CliReport.h"
#include "Commands.h"
#include "ConfigXmlCheck.h"
#include "InputFiles.h"
#include "SaveConfig.h"
#include "XmlFindingsReport.h"

namespace torvane::cli {

namespace {

bool Any(const std::vector<app::XmlFinding>& findings, app::XmlFinding::Kind kind) {
  return std::any_of(findings.begin(), findings.end(),
                     [kind](const app::XmlFinding& finding) { return finding.kind == kind; });
}

}  // namespace

// Every finding goes to standard error as compilers print theirs. "ok" on standard output means
// that seal takes the XML (it parses, and its root element has a config child); warnings do not
// change that, unless --strict makes them fail the check.
int CheckCommand(const Invocation& invocation) {
  const std::string text = ReadInput(invocation.input);
  std::vector<app::XmlFinding> findings = app::CheckConfigXml(text);
  // The check says nothing about a blank text, which seal refuses.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    findings.push_back({app::XmlFinding::Kind::Error, app::msg::kNoRootElement});
  }
  PrintFindings(std::cerr, FindingsFileName(invocation.input), findings);
  if (Any(findings, app::XmlFinding::Kind::Error)) return kExitFailure;
  if (invocation.strict && Any(findings, app::XmlFinding::Kind::Warning)) return kExitFailure;
  if (invocation.format) {
    const app::PreparedXml prepared = app::PrepareConfigXml(text);
    if (!prepared.status.Saved()) throw SaveFailure(prepared.status, InputName(invocation.input));
    WriteStandardOutput(prepared.text);
  } else {
    WriteStandardOutput("ok\n");
  }
  return kExitSuccess;
}

}  // namespace torvane::cli
