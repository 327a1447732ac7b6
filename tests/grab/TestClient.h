#pragma once

// A second X client for the grab tests: it makes windows with known
// pictures and waits for the server, never for the clock.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

// A picture no two neighbouring pixels of which are alike; `seed` tells
// pictures apart.
Bitmap32 Pattern(int width, int height, int seed, std::uint8_t alpha = 255);

// What a screen of depth 16 (red 5, green 6, blue 5 bits) shows of
// `picture`, each channel widened back to 8 bits.
Bitmap32 As565(const Bitmap32& picture);

class TestClient {
 public:
  struct WindowSpec {
    int x = 0;
    int y = 0;
    int width = 1;
    int height = 1;
    xcb_window_t parent = XCB_WINDOW_NONE;  // none: the root
    bool overrideRedirect = true;           // placed exactly, no frame
    bool argb = false;                      // a depth-32 visual
  };

  TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;
  ~TestClient();

  xcb_connection_t* get() const { return c_; }
  const xcb_screen_t& Screen() const { return *screen_; }
  // A depth-32 TrueColor visual, 0 when the server has none.
  xcb_visualid_t ArgbVisual() const { return argbVisual_; }

  xcb_window_t Create(const WindowSpec& shape);
  // Maps a window that is shown only once its parent is.
  void Map(xcb_window_t window) { xcb_map_window(c_, window); }
  // Maps `window` (its parent being shown) and waits until it is shown
  // (Expose).
  void MapAndWait(xcb_window_t window);
  // Maps a managed window and waits until the window manager has taken it
  // (WM_STATE Normal).
  void MapManagedAndWait(xcb_window_t window);
  void UnmapAndWait(xcb_window_t window);
  void Destroy(xcb_window_t window);
  // Asks the window manager to minimise `window` and waits for WM_STATE
  // Iconic.
  void IconifyAndWait(xcb_window_t window);
  // Draws `picture` into `window` at its origin; done when this returns.
  // Windows of depth 24, 32 and 16 (565).
  void Draw(xcb_window_t window, const Bitmap32& picture);
  xcb_window_t Parent(xcb_window_t window);
  // A round trip: everything sent before has been carried out.
  void Sync();
  xcb_atom_t Atom(const std::string& name);

 private:
  // Waits up to a bound for an event that `match` accepts; fails the test
  // when none comes.
  void WaitFor(const std::function<bool(const xcb_generic_event_t&)>& match, const char* what);
  std::int64_t WmState(xcb_window_t window);

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  xcb_visualid_t argbVisual_ = 0;
  xcb_colormap_t argbColormap_ = 0;
  std::vector<xcb_window_t> windows_;
};

}  // namespace vitrine::testing
