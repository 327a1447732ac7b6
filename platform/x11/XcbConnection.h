#pragma once

#include "platform/x11/BackendOnly.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/base/WindowHandle.h"

struct xcb_connection_t;
struct xcb_screen_t;

namespace vitrine {

// The program's own connection to the X server, opened once and shared by
// the window walk and the grab. Callers outside platform/ see it as an
// opaque handle; the XCB calls live in platform/x11.
class XcbConnection {
 public:
  // Connects to `displayName` (DISPLAY when null). Null when no server
  // answers; `reason` (when given) then says why, as a sentence for the user.
  static std::unique_ptr<XcbConnection> Open(const char* displayName = nullptr, std::string* reason = nullptr);

  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;
  ~XcbConnection();

  xcb_connection_t* get() const { return connection_; }
  // The screen `window` is on (the default screen for 0 or an unknown window).
  xcb_screen_t* ScreenOf(HWND window) const;
  xcb_screen_t* DefaultScreen() const { return defaultScreen_; }

  // The atom for `name`, interned once per connection; 0 when the server
  // refused.
  std::uint32_t Atom(const std::string& name);
  // Interns those of `names` not interned yet, with one round trip for all.
  void InternAtoms(std::initializer_list<const char*> names);

 private:
  XcbConnection(xcb_connection_t* connection, int screenNumber);

  xcb_connection_t* connection_;
  xcb_screen_t* defaultScreen_ = nullptr;
  std::unordered_map<std::string, std::uint32_t> atoms_;
};

}  // namespace vitrine
