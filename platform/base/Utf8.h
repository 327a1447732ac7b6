#pragma once

#include <string>
#include <string_view>

namespace vitrine {

// Window texts arrive as bytes from other programs. Gives valid UTF-8: the
// text up to its first null byte, each invalid byte (or truncated or
// overlong sequence, surrogate, code point above U+10FFFF) replaced by U+FFFD,
// cut to at most maxChars characters.
std::string SanitizeUtf8(std::string_view bytes, int maxChars);

// True when SanitizeUtf8(bytes, maxChars) replaces nothing: the first
// maxChars characters up to the first null byte are valid UTF-8. What lies
// beyond them does not count (a property read may end inside a sequence).
bool IsValidUtf8(std::string_view bytes, int maxChars);

// ISO 8859-1 bytes (X11's STRING type) to UTF-8, up to the first null byte.
std::string Latin1ToUtf8(std::string_view bytes);

// Number of characters (code points) in valid UTF-8.
int Utf8Length(std::string_view utf8);

}  // namespace vitrine
