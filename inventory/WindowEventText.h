#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/WindowEvents.h"

namespace vitrine {

// The kinds a watch's log can be filtered by.
enum class EventGroup : std::uint8_t {
  kStructure,  // create, destroy, map, unmap, configure, reparent, gravity, circulate
  kProperty,
  kFocus,
  kVisibility,
  kExpose,
  kCrossing,  // enter, leave
  kClientMessage,
  kWatch,  // the watch's own lines (its end); never filtered out
};
inline constexpr int kEventGroups = 8;

EventGroup GroupOf(WindowEventKind kind);

// One line for `event` (no line break in it): the milliseconds since
// `originMs` (on the same clock as receivedMs), the handle and caption of
// the window it is about, then the event in the words and fields of the X
// event tools, all on the one line. Texts from other programs (captions,
// property values, atom names) are shown with control characters as
// U+FFFD, so none of them can break or fake a line.
std::string WindowEventLine(const WindowEvent& event, std::int64_t originMs);

// The line's event part alone, after the window's handle and caption.
std::string WindowEventText(const WindowEvent& event);

// The X event's name ("PropertyNotify"); "WatchEnded" for the watch's end.
std::string WindowEventKindName(WindowEventKind kind);

}  // namespace vitrine
