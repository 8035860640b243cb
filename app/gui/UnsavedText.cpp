/*
 * Turns the modified flag and the user's answer into one go-ahead, calling each callback at most
 * once.
 */
#include "UnsavedText.h"

namespace torvane::gui {

bool MayThrowAwayText(bool modified, const std::function<UnsavedAnswer()>& ask,
                      const std::function<bool()>& save) {
  if (!modified) return true;
  switch (ask()) {
    case UnsavedAnswer::Save:
      return save();
    case UnsavedAnswer::Discard:
      return true;
    case UnsavedAnswer::Cancel:
      return false;
  }
  // A value outside the three answers counts as Cancel, so the text is kept.
  return false;
}

}  // namespace torvane::gui
