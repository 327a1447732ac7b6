#pragma once

#include "platform/x11/BackendOnly.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vitrine {

// A window's name is read with room for this many characters.
constexpr int kWindowNameChars = 254;

// The bytes of a property of 8-bit units; empty for any other format.
std::string_view PropertyBytes(const xcb_get_property_reply_t& reply);

// The window's name as the tree shows it: _NET_WM_NAME when it holds a text
// in valid UTF-8, else WM_NAME in the encoding its type names, else what
// _NET_WM_NAME holds with its invalid bytes replaced; valid UTF-8 of at most
// kWindowNameChars characters. Either reply may be null (not asked or not
// there).
std::string WindowName(const xcb_get_property_reply_t* netName, const xcb_get_property_reply_t* wmName,
                       std::uint32_t utf8StringAtom, std::uint32_t compoundTextAtom);

}  // namespace vitrine
