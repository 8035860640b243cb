#include "KeyboardFocus.h"

namespace torvane::gui {

FocusStep FocusStepForKey(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag says where a key is, not what it means.
  modifiers &= ~Qt::KeypadModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const Qt::KeyboardModifiers others = modifiers & ~Qt::ShiftModifier;
  if (key == Qt::Key_F6 && others == Qt::NoModifier) {
    return shift ? FocusStep::Previous : FocusStep::Next;
  }
  if (others != Qt::ControlModifier) return FocusStep::None;
  if (key == Qt::Key_Backtab) return FocusStep::Previous;  // Shift+Tab as the system reports it
  if (key == Qt::Key_Tab) return shift ? FocusStep::Previous : FocusStep::Next;
  return FocusStep::None;
}

}  // namespace torvane::gui
