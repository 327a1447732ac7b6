#pragma once

#include "platform/x11/BackendOnly.h"

#include <string>
#include <string_view>

namespace vitrine {

// X11's COMPOUND_TEXT (an ISO 2022 encoding) to UTF-8, as far as it can be
// read without character set tables: ASCII and Latin-1 (its initial sets),
// and the UTF-8 segments that UTF-8 programs write for everything else.
// Characters of other sets come out as U+FFFD, one per character; escape and
// direction sequences are read and dropped. Stops at the first null byte and
// after `maxChars` characters. Always valid UTF-8.
std::string CompoundTextToUtf8(std::string_view bytes, int maxChars);

}  // namespace vitrine
