#include "platform/x11/CompoundText.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <unordered_map>

#include "platform/base/Utf8.h"

namespace vitrine {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr char kEsc = '\x1B';
constexpr unsigned char kCsi = 0x9B;
constexpr char kStx = '\x02';

// iconv's descriptors for the encodings met in one text, opened once each
// and closed at the end. A null descriptor stands for one iconv lacks.
class Decoders {
 public:
  Decoders() = default;
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;
  ~Decoders() {
    for (const auto& [name, cd] : open_) {
      if (cd != nullptr) iconv_close(cd);
    }
  }

  iconv_t Get(const std::string& encoding) {
    const auto [it, first] = open_.try_emplace(encoding, nullptr);
    if (first) {
      const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
      if (cd != reinterpret_cast<iconv_t>(-1)) it->second = cd;
    }
    return it->second;
  }

 private:
  std::unordered_map<std::string, iconv_t> open_;
};

// What a half of the code table (GL: 0x21-0x7E, GR: 0xA0-0xFF) holds: its
// characters are `width` bytes each, handed to iconv's `decoder` after
// `prefix` with the high bit of each byte set (`highBit`) or cleared, as the
// EUC and 8-bit forms of the set have them.
struct Half {
  enum class Kind { kAscii, kLatin1, kIconv, kUnknown } kind = Kind::kAscii;
  int width = 1;
  iconv_t decoder = nullptr;
  std::array<unsigned char, 2> prefix{};
  std::size_t prefixLength = 0;
  bool highBit = true;
};

// Where iconv finds a character set that ISO 2022 names by its final byte.
struct Named {
  char final;
  const char* encoding;
  unsigned char prefix0 = 0;  // 0: no prefix
  unsigned char prefix1 = 0;
};

// The 96-character sets (ESC - F), as ISO-IR registers them.
constexpr Named kSets96[] = {
    {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},  {'G', "ISO-8859-6"},
    {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},  {'T', "ISO-8859-11"}, {'V', "ISO-8859-10"},
    {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
};

// The sets of 94x94 characters (ESC $ ( F, ESC $ ) F), each in the EUC
// encoding that holds it.
constexpr Named kSets94x94[] = {
    {'@', "EUC-JP"},              // JIS C 6226-1978
    {'A', "EUC-CN"},              // GB 2312
    {'B', "EUC-JP"},              // JIS X 0208
    {'C', "EUC-KR"},              // KS C 5601
    {'D', "EUC-JP", 0x8F},        // JIS X 0212
    {'G', "EUC-TW"},              // CNS 11643 plane 1
    {'H', "EUC-TW", 0x8E, 0xA2},  // planes 2 to 7
    {'I', "EUC-TW", 0x8E, 0xA3},
    {'J', "EUC-TW", 0x8E, 0xA4},
    {'K', "EUC-TW", 0x8E, 0xA5},
    {'L', "EUC-TW", 0x8E, 0xA6},
    {'M', "EUC-TW", 0x8E, 0xA7},
    {'O', "EUC-JISX0213"},        // JIS X 0213 plane 1
    {'P', "EUC-JISX0213", 0x8F},  // plane 2
    {'Q', "EUC-JISX0213"},        // plane 1, 2004
};

const Named* Find(const Named* first, const Named* last, char final) {
  for (; first != last; ++first) {
    if (first->final == final) return first;
  }
  return nullptr;
}

Half Through(Decoders& decoders, const Named& set, int width) {
  Half half{Half::Kind::kIconv, width, decoders.Get(set.encoding)};
  if (half.decoder == nullptr) return {Half::Kind::kUnknown, width};
  if (set.prefix0 != 0) half.prefix[half.prefixLength++] = set.prefix0;
  if (set.prefix1 != 0) half.prefix[half.prefixLength++] = set.prefix1;
  return half;
}

// A set of 94 characters (ESC ( F into GL, ESC ) F into GR).
Half Set94(Decoders& decoders, char final) {
  if (final == 'B') return {Half::Kind::kAscii};
  if (final == 'J') {
    // JIS X 0201's Roman half: ASCII with a yen sign and an overline.
    Half half = Through(decoders, {'J', "JIS_C6220-1969-RO"}, 1);
    half.highBit = false;
    return half;
  }
  if (final == 'I') return Through(decoders, {'I', "EUC-JP", 0x8E}, 1);  // JIS X 0201's katakana
  return {Half::Kind::kUnknown};
}

Half Set96(Decoders& decoders, char final) {
  if (final == 'A') return {Half::Kind::kLatin1};
  const Named* set = Find(std::begin(kSets96), std::end(kSets96), final);
  return set == nullptr ? Half{Half::Kind::kUnknown} : Through(decoders, *set, 1);
}

Half Set94x94(Decoders& decoders, char final) {
  // ISO 2022: two bytes a character for F 0x40-0x5F, three for 0x60-0x6F,
  // four for the rest.
  const int width = final <= 0x5F ? 2 : final <= 0x6F ? 3 : 4;
  const Named* set = Find(std::begin(kSets94x94), std::end(kSets94x94), final);
  return set == nullptr ? Half{Half::Kind::kUnknown, width} : Through(decoders, *set, width);
}

// Converts all of `in` with `cd` into `out`; false when iconv refused it.
bool ConvertWhole(iconv_t cd, std::string_view in, std::string& out) {
  // Room for the largest expansion of a few bytes (a JIS X 0213 character
  // gives two code points, six bytes).
  char buffer[64];
  char* from = const_cast<char*>(in.data());  // iconv's signature; it does not write there
  std::size_t fromLeft = in.size();
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  const bool ok = iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && fromLeft == 0 &&
                  iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state for the next one
  if (ok) out.append(buffer, sizeof buffer - toLeft);
  return ok;
}

// A run of a variable-width encoding: what iconv cannot read becomes U+FFFD
// a byte at a time, and it goes on after it. Each call of iconv starts where
// the last one stopped, so the run costs its length.
std::string ConvertRun(iconv_t cd, std::string_view in) {
  std::string out;
  char buffer[1024];
  char* from = const_cast<char*>(in.data());  // iconv's signature; it does not write there
  std::size_t fromLeft = in.size();
  while (fromLeft > 0) {
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t done = iconv(cd, &from, &fromLeft, &to, &toLeft);
    out.append(buffer, sizeof buffer - toLeft);
    if (done != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a character cut short at the end.
    out += kReplacement;
    ++from;
    --fromLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  if (iconv(cd, nullptr, nullptr, &to, &toLeft) != static_cast<std::size_t>(-1)) {
    out.append(buffer, sizeof buffer - toLeft);
  }
  return out;
}

// The iconv name of an extended segment's encoding (an X font's registry
// and encoding, "big5-0", "koi8-r"); empty for a name no encoding can have.
std::string ExtendedEncoding(std::string_view name, std::size_t width) {
  if (name.empty() || name.size() > 40) return {};
  std::string upper;
  for (const char ch : name) {
    const bool letter = ch >= 'a' && ch <= 'z';
    if (!letter && !(ch >= 'A' && ch <= 'Z') && !(ch >= '0' && ch <= '9') && ch != '-' && ch != '_' && ch != '.') {
      return {};
    }
    upper += letter ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  if (upper == "ISO10646-1") return width == 2 ? "UCS-2BE" : width == 4 ? "UCS-4BE" : "UTF-8";
  if (upper.size() > 2 && upper.ends_with("-0")) upper.resize(upper.size() - 2);
  return upper;
}

void AppendLatin1(std::string& out, unsigned char b) {
  out += static_cast<char>(0xC0 | (b >> 6));
  out += static_cast<char>(0x80 | (b & 0x3F));
}

}  // namespace

std::string CompoundTextToUtf8(std::string_view bytes, int maxChars) {
  if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  Decoders decoders;
  std::string out;
  Half gl{Half::Kind::kAscii};
  Half gr{Half::Kind::kLatin1};
  int chars = 0;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const auto append = [&](std::string_view piece) {
    out += piece;
    chars += Utf8Length(piece);
  };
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
        append(SanitizeUtf8(bytes.substr(i, close - i), maxChars - chars));
        i = close == bytes.size() ? close : close + 3;
      } else if (intermediates == "%/" && i + 2 <= bytes.size()) {
        // An extended segment: its length in two bytes, the encoding's
        // name up to STX, then its text; F says how many bytes a
        // character takes, '0' for a varying number.
        const std::size_t length = static_cast<std::size_t>((at(i) & 0x7F) << 7 | (at(i + 1) & 0x7F));
        i += 2;
        const std::string_view segment = bytes.substr(i, std::min(length, bytes.size() - i));
        i += segment.size();
        const std::size_t width = final >= '1' && final <= '4' ? static_cast<std::size_t>(final - '0') : 0;
        const std::size_t stx = segment.find(kStx);
        const iconv_t cd =
            stx == std::string_view::npos ? nullptr : decoders.Get(ExtendedEncoding(segment.substr(0, stx), width));
        const std::string_view text = stx == std::string_view::npos ? segment : segment.substr(stx + 1);
        if (cd == nullptr) {
          // Unreadable: one replacement a character where their size is
          // known, else one for the segment.
          const std::size_t count = width > 0 ? std::max<std::size_t>(1, text.size() / width) : 1;
          for (std::size_t k = 0; k < count && chars < maxChars; ++k) append(kReplacement);
        } else if (width > 0) {
          for (std::size_t k = 0; k < text.size() && chars < maxChars; k += width) {
            std::string piece;
            if (!ConvertWhole(cd, text.substr(k, width), piece)) piece = kReplacement;
            append(piece);
          }
        } else {
          append(ConvertRun(cd, text));
        }
      } else if (intermediates == "(") {
        gl = Set94(decoders, final);
      } else if (intermediates == ")") {
        gr = Set94(decoders, final);
      } else if (intermediates == "-") {
        gr = Set96(decoders, final);
      } else if (intermediates == "$(" || intermediates == "$)" || (intermediates == "$" && final <= 'B')) {
        // ESC $ @, ESC $ A and ESC $ B are the older forms of ESC $ ( F.
        (intermediates == "$)" ? gr : gl) = Set94x94(decoders, final);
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
      ++chars;
      ++i;
      continue;
    }
    if (b >= 0x80 && b < 0xA0) {
      // C1 controls as their code points, like Latin-1's right half.
      AppendLatin1(out, b);
      ++chars;
      ++i;
      continue;
    }
    const bool left = b < 0x80;
    const Half& half = left ? gl : gr;
    if (half.kind == Half::Kind::kAscii) {
      out += static_cast<char>(b & 0x7F);
      ++chars;
      ++i;
      continue;
    }
    if (half.kind == Half::Kind::kLatin1) {
      AppendLatin1(out, b | 0x80);
      ++chars;
      ++i;
      continue;
    }
    // A character of `width` bytes, each in the same half; one cut short
    // (by the end, a control, an escape) is a replacement for its first
    // byte, and what cut it is read on its own.
    const auto inHalf = [&](unsigned char byte) { return left ? byte >= 0x21 && byte <= 0x7E : byte >= 0xA0; };
    const auto width = static_cast<std::size_t>(half.width);
    std::size_t have = 1;
    while (have < width && i + have < bytes.size() && inHalf(at(i + have))) ++have;
    if (have < width || half.kind == Half::Kind::kUnknown) {
      append(kReplacement);
      i += have < width ? 1 : width;
      continue;
    }
    std::array<char, 8> encoded{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < half.prefixLength; ++k) encoded[n++] = static_cast<char>(half.prefix[k]);
    for (std::size_t k = 0; k < width; ++k) {
      const unsigned char byte = at(i + k);
      encoded[n++] = static_cast<char>(half.highBit ? byte | 0x80 : byte & 0x7F);
    }
    std::string piece;
    if (!ConvertWhole(half.decoder, std::string_view(encoded.data(), n), piece)) piece = kReplacement;
    append(piece);
    i += width;
  }
  // A character of two code points may have gone past the cut.
  return chars > maxChars ? SanitizeUtf8(out, maxChars) : out;
}

}  // namespace vitrine
