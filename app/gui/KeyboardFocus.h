// Keys that move the focus between the window's fields. Tab belongs to the XML editor (it
// inserts a tab), so Ctrl+Tab and F6 move on and Ctrl+Shift+Tab and Shift+F6 move back, from
// every field alike.
#pragma once

#include <Qt>

namespace torvane::gui {

enum class FocusStep { None, Next, Previous };

FocusStep FocusStepForKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace torvane::gui
