#include "platform/x11/CompoundText.h"

#include <cstdint>

#include "platform/base/Utf8.h"

namespace vitrine {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kEsc = '\x1B';
constexpr unsigned char kCsi = 0x9B;

// What a half of the code table (GL: 0x21-0x7E, GR: 0xA0-0xFF) holds.
enum class Set {
  kAscii,    // GL's initial set
  kLatin1,   // GR's initial set: the right half of ISO 8859-1
  kUnknown,  // a set we have no table for; `width` bytes a character
};

struct Half {
  Set set;
  int width = 1;
};

void AppendLatin1(std::string& out, unsigned char b) {
  out += static_cast<char>(0xC0 | (b >> 6));
  out += static_cast<char>(0x80 | (b & 0x3F));
}

}  // namespace

std::string CompoundTextToUtf8(std::string_view bytes, int maxChars) {
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::string out;
  Half gl{Set::kAscii};
  Half gr{Set::kLatin1};
  int chars = 0;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size() && chars < maxChars) {
    const unsigned char b = at(i);
    if (b == static_cast<unsigned char>(kEsc)) {
      // ESC, intermediate bytes (0x20-0x2F), one final byte (0x30-0x7E).
      std::size_t end = i + 1;
      while (end < bytes.size() && at(end) >= 0x20 && at(end) <= 0x2F) ++end;
      if (end >= bytes.size()) break;  // cut short: nothing more to show
      const std::string_view intermediates = bytes.substr(i + 1, end - i - 1);
      const char final = bytes[end];
      i = end + 1;
      if (intermediates == "%" && final == 'G') {
        // A UTF-8 segment, up to ESC % @ or the end.
        std::size_t close = bytes.find("\x1B%@", i);
        if (close == std::string_view::npos) close = bytes.size();
        const std::string segment = SanitizeUtf8(bytes.substr(i, close - i), maxChars - chars);
        out += segment;
        chars += Utf8Length(segment);
        i = close == bytes.size() ? close : close + 3;
      } else if (intermediates == "%/" && i + 2 <= bytes.size()) {
        // An extended segment of a named encoding, its length in two bytes.
        const std::size_t length = static_cast<std::size_t>((at(i) & 0x7F) << 7 | (at(i + 1) & 0x7F));
        i += 2 + length;
        out += kReplacement;
        ++chars;
      } else if (intermediates == "(") {
        gl = {final == 'B' || final == 'J' ? Set::kAscii : Set::kUnknown};
      } else if (intermediates == ")") {
        gr = {Set::kUnknown};
      } else if (intermediates == "-") {
        gr = {final == 'A' ? Set::kLatin1 : Set::kUnknown};
      } else if (intermediates == "$(" || intermediates == "$)") {
        // Sets of 94^n characters: two bytes a character for the common
        // ones (F 0x40-0x5F), three for the next range.
        const int width = final <= 0x5F ? 2 : 3;
        (intermediates == "$(" ? gl : gr) = {Set::kUnknown, width};
      }
      continue;
    }
    if (b == kCsi) {
      // Direction: CSI, parameter bytes, final byte 0x40-0x7E.
      ++i;
      while (i < bytes.size() && !(at(i) >= 0x40 && at(i) <= 0x7E)) ++i;
      ++i;
      continue;
    }
    if (b < 0x21 || b == 0x7F) {
      out += static_cast<char>(b);  // controls and space belong to no set
      ++i;
    } else if (b < 0x80) {
      if (gl.set == Set::kAscii) {
        out += static_cast<char>(b);
        ++i;
      } else {
        out += kReplacement;
        i += static_cast<std::size_t>(gl.width);
      }
    } else if (b < 0xA0 || gr.set == Set::kLatin1) {
      // C1 controls as their code points, like Latin-1's right half.
      AppendLatin1(out, b);
      ++i;
    } else {
      out += kReplacement;
      i += static_cast<std::size_t>(gr.width);
    }
    ++chars;
  }
  return out;
}

}  // namespace vitrine
