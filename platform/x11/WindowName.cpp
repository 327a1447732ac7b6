#include "platform/x11/WindowName.h"

#include <algorithm>
#include <utility>

#include "platform/base/Utf8.h"
#include "platform/x11/CompoundText.h"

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

}  // namespace vitrine
