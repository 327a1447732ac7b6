#pragma once

#include "platform/x11/BackendOnly.h"

#include <string>
#include <string_view>

namespace vitrine {

// X11's COMPOUND_TEXT (an ISO 2022 encoding) to UTF-8: every character set
// a segment designates that iconv can read (the ISO 8859 parts, JIS X 0201,
// 0208, 0212 and 0213, KS C 5601, GB 2312, CNS 11643), the UTF-8 segments,
// and the extended segments of encodings iconv knows by their X names
// ("big5-0", "koi8-r"). A character no set reads comes out as U+FFFD, one
// per character where its size is known; escape and direction sequences
// are read and dropped. Linear in the bytes, whatever they hold. Stops at
// the first null byte and after `maxChars` characters. Always valid UTF-8.
std::string CompoundTextToUtf8(std::string_view bytes, int maxChars);

}  // namespace vitrine
