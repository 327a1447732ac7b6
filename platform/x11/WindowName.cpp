#include "platform/x11/WindowName.h"

#include <algorithm>
#include <utility>

#include "platform/base/Utf8.h"
#include "platform/x11/CompoundText.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// WM_NAME in the encoding its type names.
std::string WmNameText(const xcb_get_property_reply_t& wmName, std::uint32_t compoundTextAtom) {
  const std::string_view bytes = PropertyBytes(wmName);
  if (wmName.type == XCB_ATOM_STRING) {
    // Latin-1: one byte per character, so the cut can come first.
    return Latin1ToUtf8(bytes.substr(0, std::min<std::size_t>(bytes.size(), kWindowNameChars)));
  }
  if (compoundTextAtom != 0 && wmName.type == compoundTextAtom) return CompoundTextToUtf8(bytes, kWindowNameChars);
  // UTF8_STRING, and any other type read as if it were.
  return SanitizeUtf8(bytes, kWindowNameChars);
}

}  // namespace

std::string_view PropertyBytes(const xcb_get_property_reply_t& reply) {
  if (reply.format != 8) return {};
  const int length = xcb_get_property_value_length(&reply);
  if (length <= 0) return {};
  return {static_cast<const char*>(xcb_get_property_value(&reply)), static_cast<std::size_t>(length)};
}

std::string WindowName(const xcb_get_property_reply_t* netName, const xcb_get_property_reply_t* wmName,
                       std::uint32_t utf8StringAtom, std::uint32_t compoundTextAtom) {
  std::string broken;
  if (netName != nullptr && netName->type == utf8StringAtom) {
    const std::string_view bytes = PropertyBytes(*netName);
    std::string text = SanitizeUtf8(bytes, kWindowNameChars);
    // A program that writes another encoding into _NET_WM_NAME mostly sets
    // WM_NAME right, as older programs did.
    if (!text.empty() && IsValidUtf8(bytes, kWindowNameChars)) return text;
    broken = std::move(text);
  }
  if (wmName != nullptr) {
    std::string text = WmNameText(*wmName, compoundTextAtom);
    if (!text.empty()) return text;
  }
  return broken;
}

std::vector<std::string> ReadWindowNames(xcb_connection_t* c, const std::vector<xcb_window_t>& windows,
                                         const NameAtoms& atoms) {
  // Room for kWindowNameChars characters of up to four bytes, in 32-bit units.
  constexpr std::uint32_t kNameLongs = 256;
  const bool readNetName = atoms.netName != 0 && atoms.utf8String != 0;
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(windows.size());
  for (const xcb_window_t w : windows) {
    cookies.emplace_back(readNetName ? xcb_get_property(c, 0, w, atoms.netName, atoms.utf8String, 0, kNameLongs)
                                     : xcb_get_property_cookie_t{},
                         xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kNameLongs));
  }
  std::vector<std::string> names;
  names.reserve(windows.size());
  for (const auto& [netCookie, wmCookie] : cookies) {
    xcb::Result<xcb_get_property_reply_t> net;
    if (readNetName) net = xcb::Fetch(c, netCookie, xcb_get_property_reply);
    const auto wm = xcb::Fetch(c, wmCookie, xcb_get_property_reply);
    names.push_back(WindowName(net.reply.get(), wm.reply.get(), atoms.utf8String, atoms.compoundText));
  }
  return names;
}

}  // namespace vitrine
