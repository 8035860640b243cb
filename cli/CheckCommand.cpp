#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>

#include "AppMessages.h"
#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "ConfigXmlCheck.h"
#include "InputFiles.h"
#include "SaveConfig.h"
#include "XmlFindingsReport.h"

namespace torvane::cli {

namespace {

struct CheckOptions {
  std::string input = "-";  // the XML file, "-" for standard input
  bool format = false;      // print the text that would be encrypted
  bool strict = false;      // warnings fail the check too
};

bool Any(const std::vector<app::XmlFinding>& findings, app::XmlFinding::Kind kind) {
  return std::any_of(findings.begin(), findings.end(),
                     [kind](const app::XmlFinding& finding) { return finding.kind == kind; });
}

// Every finding goes to standard error as compilers print theirs. "ok" on standard output means
// that seal takes the XML (it parses, and its root element has a config child); warnings do not
// change that, unless --strict makes them fail the check.
int CheckCommand(const CheckOptions& options) {
  const std::string text = ReadInput(options.input);
  std::vector<app::XmlFinding> findings = app::CheckConfigXml(text);
  // The check says nothing about a blank text, which seal refuses.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    findings.push_back({app::XmlFinding::Kind::Error, app::msg::kNoRootElement});
  }
  PrintFindings(std::cerr, FindingsFileName(options.input), findings);
  if (Any(findings, app::XmlFinding::Kind::Error)) return kExitFailure;
  if (options.strict && Any(findings, app::XmlFinding::Kind::Warning)) return kExitFailure;
  if (options.format) {
    const app::PreparedXml prepared = app::PrepareConfigXml(text);
    if (!prepared.status.Saved()) throw SaveFailure(prepared.status, InputName(options.input));
    WriteStandardOutput(prepared.text);
  } else {
    WriteStandardOutput("ok\n");
  }
  return kExitSuccess;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* check =
      AddSubcommand(app, "check", "Check that FILE can be sealed: prints ok, or what is wrong");
  check->add_flag("--format", options->format,
                  "Print exactly the text that seal would encrypt instead of ok");
  check->add_flag("--strict", options->strict,
                  "Fail (exit code 1) on warnings too: what standard XML readers refuse");
  AddXmlFile(*check, options->input, "The XML to check");
  check->callback([options, &run] { run = [options] { return CheckCommand(*options); }; });
}

}  // namespace torvane::cli
