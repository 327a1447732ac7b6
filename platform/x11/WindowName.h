#pragma once

#include "platform/x11/BackendOnly.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The atoms the names are read by; 0 for one the server does not know.
struct NameAtoms {
  std::uint32_t netName = 0;  // _NET_WM_NAME
  std::uint32_t utf8String = 0;
  std::uint32_t compoundText = 0;
};

// The names of `windows` (WindowName each), in their order, from one batch
// of requests; a window that is gone has an empty name.
std::vector<std::string> ReadWindowNames(xcb_connection_t* c, const std::vector<xcb_window_t>& windows,
                                         const NameAtoms& atoms);

}  // namespace vitrine
