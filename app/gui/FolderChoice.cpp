#include "FolderChoice.h"

namespace torvane::gui {

std::string SettleChosenFolder(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

}  // namespace torvane::gui
