#include <CLI/CLI.hpp>
#include <memory>

#include "CliReport.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "InputFiles.h"
#include "SaveConfig.h"

namespace torvane::cli {

namespace {

struct CheckOptions {
  std::string input = "-";  // the XML file, "-" for standard input
  bool format = false;      // print the text that would be encrypted
};

// "ok" means that seal takes the XML: it parses, and its root element has a config child.
int CheckCommand(const CheckOptions& options) {
  const app::PreparedXml prepared = app::PrepareConfigXml(ReadInput(options.input));
  if (!prepared.status.Saved()) throw SaveFailure(prepared.status, InputName(options.input));
  WriteStandardOutput(options.format ? prepared.text : std::string("ok\n"));
  return kExitSuccess;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* check =
      AddSubcommand(app, "check", "Check that FILE can be sealed: prints ok, or what is wrong");
  check->add_flag("--format", options->format,
                  "Print exactly the text that seal would encrypt instead of ok");
  AddXmlFile(*check, options->input, "The XML to check");
  check->callback([options, &run] { run = [options] { return CheckCommand(*options); }; });
}

}  // namespace torvane::cli
