#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/WindowProperties.h"

namespace vitrine {

// The numbers and words of the ICCCM, the EWMH and Motif that the property
// readers share.

constexpr std::uint32_t kStringAtom = 31;  // STRING, predefined by the core protocol

// WM_HINTS flags (ICCCM 4.1.2.4).
constexpr std::uint32_t kInputHint = 1;
constexpr std::uint32_t kStateHint = 2;
constexpr std::uint32_t kIconPixmapHint = 4;
constexpr std::uint32_t kIconWindowHint = 8;
constexpr std::uint32_t kIconPositionHint = 16;
constexpr std::uint32_t kIconMaskHint = 32;
constexpr std::uint32_t kWindowGroupHint = 64;
constexpr std::uint32_t kUrgencyHint = 256;

// WM_SIZE_HINTS flags (ICCCM 4.1.2.3).
constexpr std::uint32_t kUSPosition = 1;
constexpr std::uint32_t kUSSize = 2;
constexpr std::uint32_t kPPosition = 4;
constexpr std::uint32_t kPSize = 8;
constexpr std::uint32_t kPMinSize = 16;
constexpr std::uint32_t kPMaxSize = 32;
constexpr std::uint32_t kPResizeInc = 64;
constexpr std::uint32_t kPAspect = 128;
constexpr std::uint32_t kPBaseSize = 256;
constexpr std::uint32_t kPWinGravity = 512;

// Null for a value without a name.
const char* InitialStateName(std::uint32_t state);  // WM_HINTS: "Normal", "Iconic", ...
const char* WmStateName(std::uint32_t state);       // WM_STATE: "Withdrawn", "Normal", "Iconic"
const char* GravityName(std::uint32_t gravity);     // "NorthWest", ..., "Static"
// What a type of resource ids is called ("window" for WINDOW, "pixmap" for
// PIXMAP, ...); null for a type that holds no ids.
const char* IdKind(std::string_view type);

// One picture of _NET_WM_ICON: its size, and where its pixels start among
// the property's 32-bit values.
struct IconSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t first = 0;
};
// The pictures of _NET_WM_ICON up to the first that is not whole (a size of
// 0, or fewer pixels than it says).
std::vector<IconSize> IconSizes(const WindowProperty& property);

// The fields of WM_HINTS, WM_SIZE_HINTS, WM_STATE and WM_ICON_SIZE, a line
// each in xprop's words; a field the value is too short for is
// "<field not available>".
std::vector<std::string> HintLines(const WindowProperty& property);
std::vector<std::string> SizeHintLines(const WindowProperty& property);
std::vector<std::string> StateLines(const WindowProperty& property);
std::vector<std::string> IconSizeLines(const WindowProperty& property);

// The length of the valid UTF-8 sequence at `at` (no overlong form, no
// surrogate, nothing above U+10FFFF); 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);
// Null for valid UTF-8; otherwise what is wrong with its first fault, in
// xprop's words ("Forbidden value", "Overlong encoding", "Tail too long").
const char* Utf8Problem(std::string_view bytes);

// `parts` one after another with `separator` between them.
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace vitrine
