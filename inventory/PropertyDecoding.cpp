#include "inventory/PropertyDecoding.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "inventory/PropertyValues.h"
#include "inventory/PropertyWords.h"
#include "platform/base/Utf8.h"

namespace vitrine {
namespace {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// One text as is, several quoted and comma-separated, as the tree would
// show each.
std::string Texts(const std::vector<std::string>& texts) {
  if (texts.size() == 1) return texts.front();
  std::vector<std::string> quoted;
  quoted.reserve(texts.size());
  for (const std::string& text : texts) quoted.push_back("\"" + text + "\"");
  return Join(quoted, ", ");
}

std::vector<std::string> TextsOf(const WindowProperty& p) {
  std::vector<std::string> texts;
  if (p.typeText == "COMPOUND_TEXT") {
    for (const std::string& text : p.texts) texts.push_back(SanitizeUtf8(text, kShownValueChars));
    return texts;
  }
  for (const std::string_view part : NullSeparated(p.bytes)) {
    // Latin-1: a character a byte, so the cut can come first.
    texts.push_back(p.typeText == "STRING"
                        ? Latin1ToUtf8(part.substr(0, std::min<std::size_t>(part.size(), kShownValueChars)))
                        : SanitizeUtf8(part, kShownValueChars));
  }
  return texts;
}

// The first kShownValues values, each as `show` makes it.
template <typename Show>
std::string Values(const std::vector<std::uint32_t>& values, bool& cut, Show show) {
  std::vector<std::string> parts;
  const std::size_t shown = std::min(values.size(), kShownValues);
  parts.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) parts.push_back(show(i, values[i]));
  if (shown < values.size()) cut = true;
  return Join(parts, ", ");
}

std::string AtomName(const WindowProperty& p, std::size_t i, std::uint32_t atom) {
  return i < p.atomNames.size() && !p.atomNames[i].empty() ? p.atomNames[i] : "undefined atom " + Hex(atom);
}

std::string Flags(std::uint32_t value, const std::vector<std::pair<std::uint32_t, const char*>>& names) {
  std::vector<std::string> set;
  for (const auto& [bit, name] : names) {
    if (value & bit) set.emplace_back(name);
  }
  return set.empty() ? "none" : Join(set, ", ");
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status, each
// meant only where its flag is set.
std::vector<std::string> MotifLines(const std::vector<std::uint32_t>& v) {
  std::vector<std::string> lines;
  if (v.empty()) return lines;
  const std::uint32_t flags = v[0];
  if ((flags & 1) && v.size() > 1) {
    lines.push_back(
        "functions: " +
        Flags(v[1], {{1, "all"}, {2, "resize"}, {4, "move"}, {8, "minimize"}, {16, "maximize"}, {32, "close"}}));
  }
  if ((flags & 2) && v.size() > 2) {
    lines.push_back("decorations: " + Flags(v[2], {{1, "all"},
                                                   {2, "border"},
                                                   {4, "resize handles"},
                                                   {8, "title"},
                                                   {16, "menu"},
                                                   {32, "minimize"},
                                                   {64, "maximize"}}));
  }
  if ((flags & 4) && v.size() > 3) {
    static constexpr const char* kModes[] = {"modeless", "primary application modal", "system modal",
                                             "full application modal"};
    const auto mode = static_cast<std::int32_t>(v[3]);
    lines.push_back(std::string("input mode: ") + (mode >= 0 && mode < 4 ? kModes[mode] : std::to_string(mode)));
  }
  if ((flags & 8) && v.size() > 4) lines.push_back("status: " + Hex(v[4]));
  if (lines.empty()) lines.emplace_back("no hints set");
  return lines;
}

void Icons(const WindowProperty& p, DecodedProperty& d) {
  const std::vector<std::uint32_t> values = UnsignedValues(p);
  std::vector<std::string> sizes;
  for (const IconSize& icon : IconSizes(p)) {
    Bitmap32& picture = d.icons.emplace_back(static_cast<int>(icon.width), static_cast<int>(icon.height));
    // ARGB values, as a bitmap's pixels are.
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(icon.first), picture.PixelCount(), picture.Bits());
    sizes.push_back(std::to_string(icon.width) + " x " + std::to_string(icon.height));
  }
  d.value = std::to_string(sizes.size()) + (sizes.size() == 1 ? " icon" : " icons");
  if (!sizes.empty()) d.value += ": " + Join(sizes, ", ");
}

std::string HexBytes(const WindowProperty& p, bool& cut) {
  const std::vector<std::uint32_t> values = UnsignedValues(p);
  const std::string length = std::to_string(p.fullBytes) + (p.fullBytes == 1 ? " byte" : " bytes");
  if (values.empty()) return length;
  return length + ": " + Values(values, cut, [](std::size_t, std::uint32_t v) { return Hex(v); });
}

}  // namespace

DecodedProperty DecodeProperty(const WindowProperty& p) {
  DecodedProperty d;
  d.name = p.nameText.empty() ? "atom " + Hex(p.name) : p.nameText;
  d.type = p.typeText.empty() ? "atom " + Hex(p.type) : p.typeText;
  d.format = p.format;
  d.fullBytes = p.fullBytes;
  d.cut = p.Cut();
  const std::string& name = p.nameText;
  const std::string& type = p.typeText;
  const std::vector<std::uint32_t> values = UnsignedValues(p);

  if (p.format == 32 && (name == "WM_HINTS" || type == "WM_HINTS")) {
    d.fields = HintLines(p);
  } else if (p.format == 32 && (name == "WM_NORMAL_HINTS" || type == "WM_SIZE_HINTS")) {
    d.fields = SizeHintLines(p);
  } else if (p.format == 32 && (name == "WM_STATE" || type == "WM_STATE")) {
    d.fields = StateLines(p);
  } else if (p.format == 32 && name == "WM_ICON_SIZE") {
    d.fields = IconSizeLines(p);
  } else if (p.format == 32 && name == "_MOTIF_WM_HINTS") {
    d.fields = MotifLines(values);
  } else if (p.format == 32 && name == "_NET_WM_ICON") {
    Icons(p, d);
    return d;
  } else if (p.format == 8 && (type == "STRING" || type == "UTF8_STRING" || type == "COMPOUND_TEXT")) {
    const std::vector<std::string> texts = TextsOf(p);
    d.value = Texts(texts);
    for (std::size_t i = 0; i < texts.size() && !d.cut; ++i) {
      d.cut = Utf8Length(texts[i]) >= kShownValueChars;
    }
    return d;
  } else if (p.format == 32 && (type == "ATOM" || name == "WM_PROTOCOLS")) {
    d.value = Values(values, d.cut, [&](std::size_t i, std::uint32_t atom) { return AtomName(p, i, atom); });
    if (name == "WM_PROTOCOLS" || name == "_NET_WM_STATE" || name == "_NET_WM_WINDOW_TYPE") {
      for (std::size_t i = 0; i < values.size() && i < kShownValues; ++i) d.fields.push_back(AtomName(p, i, values[i]));
    }
    return d;
  } else if (type == "CARDINAL" || type == "INTEGER") {
    const bool isSigned = type == "INTEGER";
    d.value = Values(values, d.cut, [&](std::size_t, std::uint32_t v) {
      return isSigned ? std::to_string(SignedValue(v, p.format)) : std::to_string(v);
    });
    return d;
  } else if (p.format == 32 && type == "WINDOW") {
    d.value = Values(values, d.cut, [](std::size_t, std::uint32_t v) { return Hex(v); });
    d.windows.assign(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), kShownValues)));
    return d;
  } else {
    d.value = HexBytes(p, d.cut);
    return d;
  }
  d.value = d.fields.empty() ? "(no fields set)" : Join(d.fields, "; ");
  return d;
}

}  // namespace vitrine
