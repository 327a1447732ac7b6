#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// What an event is about, in the watch's own terms (not the wire's codes).
enum class WindowEventKind : std::uint8_t {
  kCreate,
  kDestroy,
  kMap,
  kUnmap,
  kConfigure,
  kReparent,
  kGravity,
  kCirculate,
  kProperty,
  kFocusIn,
  kFocusOut,
  kVisibility,
  kExpose,
  kEnter,
  kLeave,
  kClientMessage,
  kEnded,  // the watch is over; `ended` says why
};

// Why a watch is over.
enum class WatchEnd : std::uint8_t { kDestroyed, kMissing, kConnectionLost };

// A property's value as it was read just after the event, cut to a bounded
// piece. `typeAtom` 0: the property was gone by then (or never read).
struct PropertyValue {
  std::uint32_t typeAtom = 0;
  std::string type;                    // the type atom's name; empty when the server named none
  std::uint8_t format = 0;             // 8, 16 or 32
  std::vector<std::uint8_t> bytes;     // the first bytes of the value, in the host's order
  std::vector<std::string> atomNames;  // for type ATOM: the names of the atoms in `bytes`
  std::uint64_t fullBytes = 0;         // the whole value's length
};

// One event of a watched window, as plain values. The fields that do not
// belong to `kind` stay at their defaults.
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::kEnded;
  std::int64_t receivedMs = 0;  // on the steady clock, when the watch read it
  std::uint16_t serial = 0;
  bool synthetic = false;  // sent by a client (SendEvent), not by the server
  HWND eventWindow = 0;    // the window whose listeners were told
  HWND window = 0;         // the window the event is about
  std::string caption;     // `window`'s title as the watch last read it

  // Create, configure, reparent, gravity, expose, enter/leave: the place in
  // the parent's (expose: the window's own) pixels.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t borderWidth = 0;
  HWND parent = 0;  // create, reparent
  HWND above = 0;   // configure: the sibling it is just above
  bool overrideRedirect = false;
  bool fromConfigure = false;  // unmap
  bool onTop = false;          // circulate: placed on top, else at the bottom
  std::uint32_t count = 0;     // expose: how many exposures follow
  std::uint8_t state = 0;      // visibility: 0..2; property: 0 new value, 1 deleted
  std::uint8_t mode = 0;       // focus, enter/leave: the wire's NotifyNormal...
  std::uint8_t detail = 0;     // focus, enter/leave: the wire's NotifyAncestor...
  std::uint32_t time = 0;      // the server's time in ms, where the event has one

  // Enter/leave.
  HWND root = 0;
  HWND child = 0;
  std::int32_t rootX = 0;
  std::int32_t rootY = 0;
  bool sameScreen = false;
  bool focus = false;
  std::uint16_t buttons = 0;  // the key and button state mask

  // Property: the atom; client message: the message type.
  std::uint32_t atom = 0;
  std::string atomName;
  PropertyValue value;

  // Client message.
  std::uint8_t format = 0;
  std::array<std::uint8_t, 20> data{};  // in the host's order for format 16 and 32
  std::string dataAtomName;             // format 32: the name of data's first long, when it names an atom

  WatchEnd ended = WatchEnd::kDestroyed;
};

// Tells of the events of one window (and, when asked, its subwindows'
// structure events) as they happen, on a connection of its own; only the
// event masks that any number of clients may select, so the watched
// program behaves as without it. Over when the window is destroyed or the
// server lost; the last event it gives is then a kEnded one.
class WindowEventWatch {
 public:
  virtual ~WindowEventWatch() = default;

  // The descriptor to wait on for readability between calls of Drain; -1
  // once the watch is over.
  virtual int Descriptor() const = 0;
  // Appends what has arrived to `events`, without waiting for more. Stops
  // after a bounded time under a stream that never pauses: true then, and
  // the rest is taken by the next call, which the caller makes soon
  // without waiting on the descriptor (what is left may have been read
  // from it already).
  virtual bool Drain(std::vector<WindowEvent>& events) = 0;
  // Whether the kEnded event has been given.
  virtual bool Over() const = 0;
};

}  // namespace vitrine
