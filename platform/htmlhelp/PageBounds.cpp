#include "platform/htmlhelp/PageBounds.h"

#include <algorithm>
#include <array>

namespace vitrine {

namespace {

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Elements that hold nothing, and those that end an open one of their kind:
// neither deepens the page as the reader builds it (measured: 30,000 of
// any of them in a row lay out as fast as flat text).
constexpr std::array<std::string_view, 20> kFlat = {
    "area",  "base",   "br",  "col", "embed", "hr", "img", "input", "link", "meta",
    "param", "source", "wbr", "p",   "li",    "dt", "dd",  "tr",    "td",   "th",
};

bool Nests(std::string_view name) { return std::find(kFlat.begin(), kFlat.end(), name) == kFlat.end(); }

}  // namespace

std::optional<std::string> PageBeyondBounds(std::string_view html) {
  if (html.size() > kMaxPageBytes) return "it is larger than " + std::to_string(kMaxPageBytes) + " bytes";
  int depth = 0;
  int tables = 0;
  int elements = 0;
  int pictures = 0;
  std::string name;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at)) {
    ++at;
    if (html.substr(at, 3) == "!--") {
      const std::size_t end = html.find("-->", at + 3);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    const bool closing = at < html.size() && html[at] == '/';
    if (closing) ++at;
    name.clear();
    // The first letters tell the reader's element names apart.
    while (at < html.size() && IsNameChar(html[at]) && name.size() < 16) name += LowerAscii(html[at++]);
    if (name.empty()) continue;  // "<!DOCTYPE", "<?", a bare "<"
    const bool nests = Nests(name);
    if (closing) {
      if (nests) depth = std::max(0, depth - 1);
      if (name == "table") tables = std::max(0, tables - 1);
      continue;
    }
    if (++elements > kMaxPageElements) return "it has more than " + std::to_string(kMaxPageElements) + " elements";
    if (name == "img" && ++pictures > kMaxPagePictures) {
      return "it has more than " + std::to_string(kMaxPagePictures) + " pictures";
    }
    if (nests && ++depth > kMaxPageDepth) {
      return "its elements are nested more than " + std::to_string(kMaxPageDepth) + " levels deep";
    }
    if (name == "table" && ++tables > kMaxPageTableDepth) {
      return "its tables are nested more than " + std::to_string(kMaxPageTableDepth) + " levels deep";
    }
  }
  return std::nullopt;
}

}  // namespace vitrine
