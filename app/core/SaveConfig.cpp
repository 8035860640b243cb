#include "SaveConfig.h"

namespace torvane::app {

// Placeholder until the pipeline lands: nothing is written.
SaveResult SaveConfig(const std::string&, const std::string&, const std::string&, IMessageSink&) {
  return {SaveStep::PointerFile, "not implemented"};
}

}  // namespace torvane::app
