/*
 * Finds the first CR or LF and tells a CR LF pair from a lone CR.
 */
#include "LineBreaks.h"

namespace torvane::gui {

LineBreak FirstLineBreak(std::string_view bytes) {
  const size_t at = bytes.find_first_of("\r\n");
  if (at == std::string_view::npos) return LineBreak::CrLf;
  if (bytes[at] == '\n') return LineBreak::Lf;
  // A CR as the last byte counts as lone.
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
}

}  // namespace torvane::gui
