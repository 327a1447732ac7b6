#include "platform/htmlhelp/SiteMap.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

namespace vitrine {

namespace {

// Sitemap markup is ASCII: no locale is asked, one call a byte.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x110000) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The longest entity name known here ("#x10FFFF"), with room to spare.
constexpr std::size_t kMaxEntityLength = 10;

std::string DecodeEntities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The ";" is looked for only as far as an entity can reach, so text
    // full of "&" is read in linear time.
    std::size_t semicolon = std::string_view::npos;
    if (s[i] == '&') {
      const std::size_t found = s.substr(i, kMaxEntityLength + 1).find(';');
      if (found != std::string_view::npos) semicolon = i + found;
    }
    if (semicolon == std::string_view::npos) {
      out += s[i];
      continue;
    }
    const std::string name = Lower(s.substr(i + 1, semicolon - i - 1));
    std::optional<std::uint32_t> code;
    if (name == "amp") code = '&';
    if (name == "lt") code = '<';
    if (name == "gt") code = '>';
    if (name == "quot") code = '"';
    if (name == "apos") code = '\'';
    if (name == "nbsp") code = 0xA0;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string digits = name.substr(hex ? 2 : 1);
      if (!digits.empty() && digits.size() <= 6 && std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
            return hex ? std::isxdigit(c) : std::isdigit(c);
          })) {
        code = static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
      }
    }
    if (!code) {
      out += s[i];
      continue;
    }
    AppendUtf8(out, *code);
    i = semicolon;
  }
  return out;
}

struct Tag {
  std::string name;                                             // lower case, with a leading '/' for an end tag
  std::vector<std::pair<std::string, std::string>> attributes;  // names in lower case

  std::string Attribute(std::string_view attribute) const {
    for (const auto& [n, v] : attributes) {
      if (n == attribute) return v;
    }
    return {};
  }
};

// The tag starting at text[pos] == '<'; pos is moved past it.
Tag ReadTag(std::string_view text, std::size_t& pos) {
  Tag tag;
  std::size_t i = pos + 1;
  const auto skipSpace = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  const auto word = [&] {
    const std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '=' && !(text[i] == '/' && i > start)) {
      ++i;
    }
    return Lower(text.substr(start, i - start));
  };
  skipSpace();
  tag.name = word();
  for (;;) {
    skipSpace();
    if (i >= text.size() || text[i] == '>') break;
    if (text[i] == '/') {
      ++i;
      continue;
    }
    std::string name = word();
    if (name.empty()) {
      ++i;
      continue;
    }
    skipSpace();
    std::string value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      skipSpace();
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        const std::size_t end = text.find(quote, i);
        value = std::string(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? text.size() : end + 1;
      } else {
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
        value = std::string(text.substr(start, i - start));
      }
    }
    tag.attributes.emplace_back(std::move(name), DecodeEntities(value));
  }
  pos = i < text.size() ? i + 1 : text.size();
  return tag;
}

}  // namespace

std::vector<SiteMapEntry> ParseSiteMap(std::string_view text) {
  std::vector<SiteMapEntry> top;
  // The lists being filled, innermost last; each nested list belongs to the
  // last entry of the list around it.
  std::vector<std::vector<SiteMapEntry>*> lists{&top};
  int depth = 0;  // <UL> levels open
  std::optional<SiteMapEntry> object;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] != '<') {
      ++pos;
      continue;
    }
    if (text.substr(pos, 4) == "<!--") {
      const std::size_t end = text.find("-->", pos + 4);
      pos = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    const Tag tag = ReadTag(text, pos);
    if (tag.name == "ul") {
      ++depth;
      // The first list is the top level; a later one nests under the last
      // entry, or stays at its level when there is none to nest under, or
      // when the entries are nested as deep as they go.
      if (depth > 1 && depth <= kMaxSiteMapDepth) {
        std::vector<SiteMapEntry>* current = lists.back();
        lists.push_back(current->empty() ? current : &current->back().children);
      }
    } else if (tag.name == "/ul") {
      if (depth > 1 && depth <= kMaxSiteMapDepth) lists.pop_back();
      if (depth > 0) --depth;
    } else if (tag.name == "object" && Lower(tag.Attribute("type")) == "text/sitemap") {
      object.emplace();
    } else if (tag.name == "param" && object) {
      const std::string name = Lower(tag.Attribute("name"));
      // An index keyword may list several pages; the first is kept.
      if (name == "name" && object->name.empty()) object->name = tag.Attribute("value");
      if (name == "local" && object->local.empty()) object->local = tag.Attribute("value");
    } else if (tag.name == "/object" && object) {
      if (!object->name.empty() || !object->local.empty()) lists.back()->push_back(std::move(*object));
      object.reset();
    }
  }
  // Cut off inside an entry: what it had is kept.
  if (object && (!object->name.empty() || !object->local.empty())) lists.back()->push_back(std::move(*object));
  return top;
}

}  // namespace vitrine
