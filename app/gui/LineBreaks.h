// Line breaks of a text the editor loads. A file may break its lines with CR LF, a lone LF or a
// lone CR; the editor keeps every break as it is, so that a file saved back keeps its own, and
// breaks the lines the user adds the way the text already does.
#pragma once

#include <string_view>

namespace torvane::gui {

enum class LineBreak { CrLf, Lf, Cr };

// The text's first line break; CR LF, the saved files' own, for a text without one.
LineBreak FirstLineBreak(std::string_view bytes);

}  // namespace torvane::gui
