/*
 * Prepares the folder dialog's starting point and tidies its answer; whether a folder exists is
 * asked through the caller's function.
 */
#include "FolderChoice.h"

#include "OutputFolder.h"

namespace torvane::gui {

std::string SettleChosenFolder(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

std::string BrowseStartFolder(const std::string& fieldText, const std::string& home,
                              const std::function<bool(const std::string& folder)>& isFolder) {
  // An empty result is never passed to isFolder.
  const std::string folder = app::ResolveOutputFolder(fieldText, home);
  return !folder.empty() && isFolder(folder) ? folder : std::string();
}

}  // namespace torvane::gui
