// Line breaks of the editor's text. The editor keeps its lines joined by CR LF; a loaded file may
// break its lines with CR LF, a lone CR or a lone LF, and every one of them is one line break.
#pragma once

#include <string>
#include <string_view>

namespace torvane::gui {

// The same lines joined by CR LF. Every other byte is kept as it is (no decoding), and a final
// line break stays a final CR LF, which is the empty last line.
std::string ToCrLfLines(std::string_view bytes);

}  // namespace torvane::gui
