#include "LaxXmlScan.h"

#include <algorithm>
#include <unordered_set>

namespace torvane::gui {

namespace {

constexpr auto kNpos = std::string_view::npos;

bool IsXmlBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Where the reader ends a name: a blank (any control byte for it), "/", ">" or "=".
bool EndsName(char c) {
  return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '>' || c == '=';
}

class TScanner {
 public:
  TScanner(std::string_view text, size_t maxWarnings)
      : FText(text), FMax(maxWarnings), FLines(text) {}

  LaxXmlScan Run() {
    size_t at = 0;
    while (at < FText.size()) {
      const size_t tag = FText.find('<', at);
      Text(at, tag == kNpos ? FText.size() : tag);
      if (tag == kNpos) break;
      at = Markup(tag);
    }
    return std::move(FResult);
  }

 private:
  // Character data between markup: on the top level after the root element, only blanks.
  void Text(size_t from, size_t to) {
    if (FDepth > 0 || FResult.rootOffset == kNpos) return;
    const auto first = std::find_if(FText.begin() + from, FText.begin() + to,
                                    [](char c) { return !IsXmlBlank(c); });
    if (first != FText.begin() + to) Warn(first - FText.begin(), kTextAfterRoot);
  }

  // The markup starting at `tag` ("<"); returns the offset after it.
  size_t Markup(size_t tag) {
    const std::string_view rest = FText.substr(tag);
    if (rest.starts_with("<!--")) return Comment(tag);
    if (rest.starts_with("<![CDATA[")) return After(tag + 9, "]]>");
    if (rest.starts_with("<?")) return After(tag + 2, "?>");
    if (rest.starts_with("<!")) return Declaration(tag + 2);
    if (rest.starts_with("</")) {
      if (FDepth > 0) --FDepth;
      return After(tag + 2, ">");
    }
    return StartTag(tag);
  }

  size_t Comment(size_t tag) {
    const size_t body = tag + 4;
    size_t end = FText.find("-->", body);
    if (end == kNpos) end = FText.size();
    // The first "--" must be the one that ends the comment ("--->" has one that does not).
    const size_t dashes = FText.find("--", body);
    if (dashes < end) Warn(dashes, kDashesInComment);
    return std::min(end + 3, FText.size());
  }

  // A document type declaration: up to the ">" outside quotes and the internal subset.
  size_t Declaration(size_t at) {
    int brackets = 0;
    for (; at < FText.size(); ++at) {
      const char c = FText[at];
      if (c == '"' || c == '\'') {
        at = FText.find(c, at + 1);
        if (at == kNpos) return FText.size();
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        brackets = std::max(brackets - 1, 0);
      } else if (c == '>' && brackets == 0) {
        return at + 1;
      }
    }
    return FText.size();
  }

  size_t StartTag(size_t tag) {
    if (FDepth == 0) {
      if (FResult.rootOffset == kNpos) {
        FResult.rootOffset = tag;
      } else {
        Warn(tag, kSecondTopLevelElement);
      }
    }
    size_t at = tag + 1;
    while (at < FText.size() && !EndsName(FText[at])) ++at;
    FNames.clear();
    for (;;) {
      while (at < FText.size() && IsXmlBlank(FText[at])) ++at;
      if (at >= FText.size()) return at;
      if (FText[at] == '>') {
        ++FDepth;
        return at + 1;
      }
      if (FText[at] == '/') return After(at, ">");  // an empty element: "/>"
      at = Attribute(at);
    }
  }

  // One attribute: name, "=", quoted value. Returns the offset after it, always past `at`.
  size_t Attribute(size_t at) {
    const size_t nameStart = at;
    while (at < FText.size() && !EndsName(FText[at])) ++at;
    if (at == nameStart) return at + 1;  // a stray "=" or control byte
    CheckRepeat(nameStart, FText.substr(nameStart, at - nameStart));
    while (at < FText.size() && (IsXmlBlank(FText[at]) || FText[at] == '=')) ++at;
    if (at < FText.size() && (FText[at] == '"' || FText[at] == '\'')) {
      const size_t close = FText.find(FText[at], at + 1);
      return close == kNpos ? FText.size() : close + 1;
    }
    return at;
  }

  void CheckRepeat(size_t offset, std::string_view name) {
    // A linear look among a few names; a tag with many attributes gets a hash set of its own, so
    // that no tag costs quadratic time.
    constexpr size_t kLinear = 16;
    bool repeated;
    if (FNames.size() < kLinear) {
      repeated = std::find(FNames.begin(), FNames.end(), name) != FNames.end();
      FNames.push_back(name);
      if (FNames.size() == kLinear) FMany = {FNames.begin(), FNames.end()};
    } else {
      repeated = !FMany.insert(name).second;
    }
    if (repeated) Warn(offset, RepeatedAttributeMessage(name));
  }

  size_t After(size_t from, std::string_view end) {
    const size_t found = FText.find(end, std::min(from, FText.size()));
    return found == kNpos ? FText.size() : found + end.size();
  }

  void Warn(size_t offset, const std::string& what) {
    if (FResult.warnings.size() < FMax) {
      FResult.warnings.push_back(FindingAt(FLines, XmlFinding::Kind::Warning, offset, what));
    }
  }

  std::string_view FText;
  size_t FMax;
  TLineCounter FLines;
  size_t FDepth = 0;
  std::vector<std::string_view> FNames;
  std::unordered_set<std::string_view> FMany;
  LaxXmlScan FResult;
};

}  // namespace

std::string RepeatedAttributeMessage(std::string_view name) {
  return "the attribute \"" + std::string(name) +
         "\" is repeated; the later value wins here, standard XML readers refuse it.";
}

LaxXmlScan ScanLaxXml(std::string_view text, size_t maxWarnings) {
  return TScanner(text, maxWarnings).Run();
}

}  // namespace torvane::gui
