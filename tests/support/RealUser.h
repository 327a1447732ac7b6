#pragma once

// A person at the test's X server, as the program meets one: the pointer is
// moved and its buttons pressed through XTEST, so the events come from the
// server (through the window manager, as a real mouse's do), and what is on
// screen is read back from the server's pixels.

#include <xcb/xcb.h>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

class RealUser {
 public:
  // Connects to DISPLAY; the test fails when that is impossible or the
  // server has no XTEST.
  RealUser();
  RealUser(const RealUser&) = delete;
  RealUser& operator=(const RealUser&) = delete;
  ~RealUser();

  bool Ok() const { return ok_; }

  // Buttons as X numbers them: 1 left, 2 middle, 3 right. Positions are in
  // `window`'s pixels (device pixels).
  void Click(xcb_window_t window, int x, int y, int button = 1);
  void MoveTo(xcb_window_t window, int x, int y);
  void Press(int button);
  void Release(int button);

  // `window`'s pixels as the server holds them, red, green and blue of each
  // (alpha 255). The window must be shown and nothing may cover it.
  Bitmap32 Pixels(xcb_window_t window);

  // A round trip: the server has carried out this user's actions.
  void Sync();

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  bool ok_ = false;
};

}  // namespace vitrine::testing
