#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Bitmap32.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowProperties.h"

namespace vitrine {

// A value is shown in at most this many characters (or values); the rest
// is cut, and the property's length is shown beside it.
constexpr int kShownValueChars = 400;
constexpr std::size_t kShownValues = 64;

// A property decoded for a person to read.
struct DecodedProperty {
  std::string name;
  std::string type;
  int format = 0;
  // The value on one line in UTF-8: texts as their programs set them (the
  // view shows control characters as the tree shows them in titles),
  // numbers, atom names, handles; "N bytes: 0x..." for what has no known
  // form.
  std::string value;
  // The fields of a structured value (WM_HINTS, WM_NORMAL_HINTS, WM_STATE,
  // _MOTIF_WM_HINTS, the atoms of WM_PROTOCOLS, _NET_WM_STATE and
  // _NET_WM_WINDOW_TYPE), one line each.
  std::vector<std::string> fields;
  // The windows a WINDOW value names, in order.
  std::vector<HWND> windows;
  // The pictures of _NET_WM_ICON, in order.
  std::vector<Bitmap32> icons;
  std::uint64_t fullBytes = 0;
  // The value is shown in part: cut for the line, or read only in part.
  bool cut = false;
};

// Decodes by type (and, for the properties the ICCCM, the EWMH and Motif
// define, by name). Never fails: a value too short for its fields gives the
// fields it has, a format its type does not have is shown as numbers.
DecodedProperty DecodeProperty(const WindowProperty& property);

}  // namespace vitrine
