#pragma once

#include <string>

#include "platform/desktop/WindowProperties.h"

namespace vitrine {

// A property as `xprop -id` prints it in a UTF-8 locale, so that the two can
// be compared line by line: "NAME(TYPE) = value" and the forms xprop gives
// the types and properties it knows (quoted and escaped texts, atom names,
// "window id # 0x...", WM_HINTS, WM_NORMAL_HINTS, WM_STATE and
// WM_ICON_SIZE on lines of their own). Ends with a line feed. Where xprop
// would print what is no text, this stays text: _NET_WM_ICON gives each
// icon's size without xprop's drawing of it, and bytes that are no valid
// UTF-8 are escaped. A property cut at the read's bound says so on a line
// of its own.
std::string XpropText(const WindowProperty& property);

// All of a window's properties, in the list's order.
std::string XpropText(const WindowPropertyList& list);

}  // namespace vitrine
