// The folder field's text after the user confirmed a folder in the browse dialog.
#pragma once

#include <functional>
#include <string>

namespace torvane::gui {

// The chosen folder with a '/' appended unless it already ends with one ("/" stays "/").
// An empty choice stays empty: the dialog reports a cancel that way.
std::string SettleChosenFolder(const std::string& folder);

// Where the folder dialog opens: the folder the field names (resolved as Save config resolves
// it) when it exists, else "" for the dialog's own starting point.
std::string BrowseStartFolder(const std::string& fieldText, const std::string& home,
                              const std::function<bool(const std::string& folder)>& isFolder);

}  // namespace torvane::gui
