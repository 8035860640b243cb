#include "LaxXmlScan.h"

#include <algorithm>
#include <unordered_set>

namespace torvane::gui {

namespace {

constexpr auto npos = std::string_view::npos;

bool IsXmlBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Where the reader ends a name: a blank (any control byte for it), "/", ">" or "=".
bool EndsName(char c) {
  return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '>' || c == '=';
}

class Scanner {
 public:
  Scanner(std::string_view text, size_t maxWarnings)
      : text_(text), max_(maxWarnings), lines_(text) {}

  LaxXmlScan Run() {
    size_t at = 0;
    while (at < text_.size()) {
      const size_t tag = text_.find('<', at);
      Text(at, tag == npos ? text_.size() : tag);
      if (tag == npos) break;
      at = Markup(tag);
    }
    return std::move(result_);
  }

 private:
  // Character data between markup: on the top level after the root element, only blanks.
  void Text(size_t from, size_t to) {
    if (depth_ > 0 || result_.rootOffset == npos) return;
    const auto first = std::find_if(text_.begin() + from, text_.begin() + to,
                                    [](char c) { return !IsXmlBlank(c); });
    if (first != text_.begin() + to) Warn(first - text_.begin(), kTextAfterRoot);
  }

  // The markup starting at `tag` ("<"); returns the offset after it.
  size_t Markup(size_t tag) {
    const std::string_view rest = text_.substr(tag);
    if (rest.starts_with("<!--")) return Comment(tag);
    if (rest.starts_with("<![CDATA[")) return After(tag + 9, "]]>");
    if (rest.starts_with("<?")) return After(tag + 2, "?>");
    if (rest.starts_with("<!")) return Declaration(tag + 2);
    if (rest.starts_with("</")) {
      if (depth_ > 0) --depth_;
      return After(tag + 2, ">");
    }
    return StartTag(tag);
  }

  size_t Comment(size_t tag) {
    const size_t body = tag + 4;
    size_t end = text_.find("-->", body);
    if (end == npos) end = text_.size();
    // The first "--" must be the one that ends the comment ("--->" has one that does not).
    const size_t dashes = text_.find("--", body);
    if (dashes < end) Warn(dashes, kDashesInComment);
    return std::min(end + 3, text_.size());
  }

  // A document type declaration: up to the ">" outside quotes and the internal subset.
  size_t Declaration(size_t at) {
    int brackets = 0;
    for (; at < text_.size(); ++at) {
      const char c = text_[at];
      if (c == '"' || c == '\'') {
        at = text_.find(c, at + 1);
        if (at == npos) return text_.size();
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        brackets = std::max(brackets - 1, 0);
      } else if (c == '>' && brackets == 0) {
        return at + 1;
      }
    }
    return text_.size();
  }

  size_t StartTag(size_t tag) {
    if (depth_ == 0) {
      if (result_.rootOffset == npos) {
        result_.rootOffset = tag;
      } else {
        Warn(tag, kSecondTopLevelElement);
      }
    }
    size_t at = tag + 1;
    while (at < text_.size() && !EndsName(text_[at])) ++at;
    names_.clear();
    for (;;) {
      while (at < text_.size() && IsXmlBlank(text_[at])) ++at;
      if (at >= text_.size()) return at;
      if (text_[at] == '>') {
        ++depth_;
        return at + 1;
      }
      if (text_[at] == '/') return After(at, ">");  // an empty element: "/>"
      at = Attribute(at);
    }
  }

  // One attribute: name, "=", quoted value. Returns the offset after it, always past `at`.
  size_t Attribute(size_t at) {
    const size_t nameStart = at;
    while (at < text_.size() && !EndsName(text_[at])) ++at;
    if (at == nameStart) return at + 1;  // a stray "=" or control byte
    CheckRepeat(nameStart, text_.substr(nameStart, at - nameStart));
    while (at < text_.size() && (IsXmlBlank(text_[at]) || text_[at] == '=')) ++at;
    if (at < text_.size() && (text_[at] == '"' || text_[at] == '\'')) {
      const size_t close = text_.find(text_[at], at + 1);
      return close == npos ? text_.size() : close + 1;
    }
    return at;
  }

  void CheckRepeat(size_t offset, std::string_view name) {
    // A linear look among a few names; a tag with many attributes gets a hash set of its own, so
    // that no tag costs quadratic time.
    constexpr size_t kLinear = 16;
    bool repeated;
    if (names_.size() < kLinear) {
      repeated = std::find(names_.begin(), names_.end(), name) != names_.end();
      names_.push_back(name);
      if (names_.size() == kLinear) many_ = {names_.begin(), names_.end()};
    } else {
      repeated = !many_.insert(name).second;
    }
    if (repeated) Warn(offset, RepeatedAttributeMessage(name));
  }

  size_t After(size_t from, std::string_view end) {
    const size_t found = text_.find(end, std::min(from, text_.size()));
    return found == npos ? text_.size() : found + end.size();
  }

  void Warn(size_t offset, const std::string& what) {
    if (result_.warnings.size() < max_) {
      result_.warnings.push_back(FindingAt(lines_, XmlFinding::Kind::Warning, offset, what));
    }
  }

  std::string_view text_;
  size_t max_;
  LineCounter lines_;
  size_t depth_ = 0;
  std::vector<std::string_view> names_;
  std::unordered_set<std::string_view> many_;
  LaxXmlScan result_;
};

}  // namespace

std::string RepeatedAttributeMessage(std::string_view name) {
  return "the attribute \"" + std::string(name) +
         "\" is repeated; the later value wins here, standard XML readers refuse it.";
}

LaxXmlScan ScanLaxXml(std::string_view text, size_t maxWarnings) {
  return Scanner(text, maxWarnings).Run();
}

}  // namespace torvane::gui
