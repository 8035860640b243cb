// A light scan of XML text that our reader has accepted, for what standard XML readers refuse:
// a repeated attribute (our reader lets the later value win), a second top-level element, text
// after the root element, and "--" inside a comment. A program that reads the configuration
// with such a reader would fail on these, so they are worth a warning, not a refusal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "XmlFinding.h"

namespace torvane::gui {

std::string RepeatedAttributeMessage(std::string_view name);
inline constexpr char kSecondTopLevelElement[] =
    "a second top-level element; standard XML readers refuse it.";
inline constexpr char kTextAfterRoot[] =
    "text after the root element; standard XML readers refuse it.";
inline constexpr char kDashesInComment[] =
    "\"--\" inside a comment; standard XML readers refuse it.";

struct LaxXmlScan {
  std::vector<XmlFinding> warnings;  // in the order of the text, at most the number asked for
  size_t rootOffset = std::string_view::npos;  // the "<" of the first top-level element
};

// Linear in the text's length, for any bytes. The text is expected to be one our reader accepts;
// for any other the result is only a guess, but always a result.
LaxXmlScan ScanLaxXml(std::string_view text, size_t maxWarnings);

}  // namespace torvane::gui
