#include "inventory/PropertyWords.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "inventory/PropertyValues.h"

namespace vitrine {

namespace {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

constexpr const char* kMissing = "<field not available>";

// The fields of a structured property, by their place.
class Fields {
 public:
  explicit Fields(const WindowProperty& p) : values_(UnsignedValues(p)) {}
  std::optional<std::uint32_t> At(std::size_t i) const {
    return i < values_.size() ? std::optional<std::uint32_t>(values_[i]) : std::nullopt;
  }
  std::string HexAt(std::size_t i) const { return At(i) ? Hex(*At(i)) : kMissing; }
  std::string SignedAt(std::size_t i) const { return At(i) ? std::to_string(SignedValue(*At(i), 32)) : kMissing; }

 private:
  std::vector<std::uint32_t> values_;
};

}  // namespace

const char* InitialStateName(std::uint32_t state) {
  static constexpr std::array<const char*, 5> kNames{"Don't Care", "Normal", "Zoomed", "Iconic", "Inactive"};
  return state < kNames.size() ? kNames[state] : nullptr;
}

const char* WmStateName(std::uint32_t state) {
  switch (state) {
    case 0:
      return "Withdrawn";
    case 1:
      return "Normal";
    case 3:
      return "Iconic";
    default:
      return nullptr;
  }
}

const char* GravityName(std::uint32_t gravity) {
  static constexpr std::array<const char*, 11> kNames{"Forget", "NorthWest", "North", "NorthEast", "West",  "Center",
                                                      "East",   "SouthWest", "South", "SouthEast", "Static"};
  return gravity < kNames.size() ? kNames[gravity] : nullptr;
}

const char* IdKind(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 8> kKinds{{
      {"WINDOW", "window"},
      {"BITMAP", "bitmap"},
      {"PIXMAP", "pixmap"},
      {"VISUALID", "visual"},
      {"CURSOR", "cursor"},
      {"COLORMAP", "colormap"},
      {"FONT", "font"},
      {"DRAWABLE", "drawable"},
  }};
  for (const auto& [name, kind] : kKinds) {
    if (name == type) return kind;
  }
  return nullptr;
}

std::vector<IconSize> IconSizes(const WindowProperty& property) {
  std::vector<IconSize> icons;
  if (property.format != 32) return icons;
  const std::vector<std::uint32_t> values = UnsignedValues(property);
  for (std::size_t at = 0; at + 2 <= values.size();) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(values[at]) * values[at + 1];
    if (pixels == 0 || pixels > values.size() - at - 2) break;
    icons.push_back({values[at], values[at + 1], at + 2});
    at += 2 + static_cast<std::size_t>(pixels);
  }
  return icons;
}

namespace {

bool Tail(std::string_view bytes, std::size_t at) {
  return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (!Tail(bytes, at + k)) return 0;
    code = (code << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

const char* Utf8Problem(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, at);
    if (length > 0) {
      at += length;
      continue;
    }
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if ((lead & 0xC0) == 0x80) return "Tail too long";
    const unsigned next = Tail(bytes, at + 1) ? static_cast<unsigned char>(bytes[at + 1]) : 0xFFu;
    if (lead == 0xC0 || lead == 0xC1 || (lead == 0xE0 && next < 0xA0) || (lead == 0xF0 && next < 0x90)) {
      return "Overlong encoding";
    }
    return "Forbidden value";
  }
  return nullptr;
}

std::vector<std::string> HintLines(const WindowProperty& p) {
  const Fields f(p);
  std::vector<std::string> lines;
  const std::optional<std::uint32_t> flags = f.At(0);
  if (!flags) return lines;
  if (*flags & kInputHint) {
    lines.push_back(std::string("Client accepts input or input focus: ") + (!f.At(1)        ? kMissing
                                                                            : *f.At(1) != 0 ? "True"
                                                                                            : "False"));
  }
  if (*flags & kStateHint) {
    const char* state = InitialStateName(f.At(2).value_or(0));
    lines.push_back(std::string("Initial state is ") + (state != nullptr ? std::string(state) + " State" : "") + ".");
  }
  if (*flags & kIconPixmapHint) lines.push_back("bitmap id # to use for icon: " + f.HexAt(3));
  if (*flags & kIconMaskHint) lines.push_back("bitmap id # of mask for icon: " + f.HexAt(7));
  if (*flags & kIconWindowHint) lines.push_back("window id # to use for icon: " + f.HexAt(4));
  if (*flags & kIconPositionHint)
    lines.push_back("starting position for icon: " + f.SignedAt(5) + ", " + f.SignedAt(6));
  if (*flags & kWindowGroupHint) lines.push_back("window id # of group leader: " + f.HexAt(8));
  if (*flags & kUrgencyHint) lines.push_back("The urgency hint bit is set");
  return lines;
}

std::vector<std::string> SizeHintLines(const WindowProperty& p) {
  const Fields f(p);
  std::vector<std::string> lines;
  const std::optional<std::uint32_t> flags = f.At(0);
  if (!flags) return lines;
  const auto pair = [&](std::uint32_t flag, const char* label, std::size_t at, const char* between) {
    if (*flags & flag) lines.push_back(std::string(label) + ": " + f.SignedAt(at) + between + f.SignedAt(at + 1));
  };
  pair(kUSPosition, "user specified location", 1, ", ");
  pair(kPPosition, "program specified location", 1, ", ");
  pair(kUSSize, "user specified size", 3, " by ");
  pair(kPSize, "program specified size", 3, " by ");
  pair(kPMinSize, "program specified minimum size", 5, " by ");
  pair(kPMaxSize, "program specified maximum size", 7, " by ");
  pair(kPResizeInc, "program specified resize increment", 9, " by ");
  pair(kPAspect, "program specified minimum aspect ratio", 11, "/");
  pair(kPAspect, "program specified maximum aspect ratio", 13, "/");
  pair(kPBaseSize, "program specified base size", 15, " by ");
  if (*flags & kPWinGravity) {
    const char* gravity = GravityName(f.At(17).value_or(0));
    lines.push_back(std::string("window gravity: ") + (gravity != nullptr ? gravity : ""));
  }
  return lines;
}

std::vector<std::string> StateLines(const WindowProperty& p) {
  const Fields f(p);
  const char* state = WmStateName(f.At(0).value_or(0));
  return {std::string("window state: ") + (state != nullptr ? state : ""), "icon window: " + f.HexAt(1)};
}

std::vector<std::string> IconSizeLines(const WindowProperty& p) {
  const Fields f(p);
  return {"minimum icon size: " + f.SignedAt(0) + " by " + f.SignedAt(1),
          "maximum icon size: " + f.SignedAt(2) + " by " + f.SignedAt(3),
          "incremental size change: " + f.SignedAt(4) + " by " + f.SignedAt(5)};
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace vitrine
