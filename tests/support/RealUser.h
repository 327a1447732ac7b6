#pragma once

// A person at the test's X server, as the program meets one: the pointer is
// moved and its buttons pressed through XTEST, so the events come from the
// server (through the window manager, as a real mouse's do), and what is on
// screen is read back from the server's pixels.

#include <xcb/xcb.h>

#include <vector>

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
  // Returns once the server has the pointer there. A press the window
  // manager takes first (to focus and raise, then replay it to the client)
  // holds the pointer still until it is replayed: a drag's next move waits
  // for that, as a hand would go on only once the press took.
  void MoveTo(xcb_window_t window, int x, int y);
  void Press(int button);
  void Release(int button);

  // Keys by their keysym (X11/keysymdef.h: 0xff0d Return, 0xffe3
  // Control_L, ...): down, up, or both.
  void KeyDown(xcb_keysym_t keysym);
  void KeyUp(xcb_keysym_t keysym);
  void Tap(xcb_keysym_t keysym);

  // `window`'s pixels as the server holds them, red, green and blue of each
  // (alpha 255). The window must be shown and nothing may cover it.
  Bitmap32 Pixels(xcb_window_t window);

  // A round trip: the server has carried out this user's actions.
  void Sync();

  // Leaves the server as a person who let go of everything would: buttons
  // and keys still held are released, and a pop-up of the window manager
  // holding the keyboard (a root menu opened by a stray press) is closed
  // with Escape. A test that failed halfway must not fail the tests after
  // it. True when nothing is held any more.
  bool LetGo();

 private:
  xcb_keycode_t Keycode(xcb_keysym_t keysym) const;

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  bool ok_ = false;
  // The keyboard mapping: keysymsPerKeycode_ keysyms for each keycode from
  // minKeycode_ on.
  std::vector<xcb_keysym_t> keysyms_;
  int keysymsPerKeycode_ = 1;
  xcb_keycode_t minKeycode_ = 8;
};

}  // namespace vitrine::testing
