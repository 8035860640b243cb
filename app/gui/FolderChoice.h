// The folder field's text after the user confirmed a folder in the browse dialog.
#pragma once

#include <string>

namespace torvane::gui {

// The chosen folder with a '/' appended unless it already ends with one ("/" stays "/").
// An empty choice stays empty: the dialog reports a cancel that way.
std::string SettleChosenFolder(const std::string& folder);

}  // namespace torvane::gui
