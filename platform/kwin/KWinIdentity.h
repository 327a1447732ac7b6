#pragma once

// The text a native Wayland window is named by where an X11 window shows its
// handle: the first group of KWin's uuid for the window, in braces, as
// "{0f3c5a1e}". It lasts as long as the window, cannot be read as a handle
// (those are decimal or "$" hexadecimal), and is short enough for a label
// and a command line. Two windows of one session share it with odds of
// about 1 in 2^32 a pair; the whole uuid names a window then.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kwin/KWinWindows.h"

namespace vitrine::kwin {

// The short form of `internalId` ("{0f3c5a1e-...}" gives "{0f3c5a1e}"),
// empty when it is not a uuid.
std::string ShortIdentity(std::string_view internalId);

// Reads an identity as a person types it: the short form, or a whole uuid,
// each with or without braces, hexadecimal digits in either case. Gives
// the lower-case text without braces ("0f3c5a1e" or the whole hyphenated
// uuid), or nothing when `text` is neither form.
std::optional<std::string> ParseIdentity(std::string_view text);

// The window `identity` (from ParseIdentity) names among `windows`: null
// when none or more than one does.
const KWinWindow* FindByIdentity(const std::vector<KWinWindow>& windows, std::string_view identity);

}  // namespace vitrine::kwin
