#pragma once

#include "platform/x11/BackendOnly.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "platform/x11/XcbConnection.h"

namespace vitrine {

// A rectangle in the pixels of the window or drawable it is said to be in.
struct PixelArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// What a grab needs to know of a window, read in one go.
struct WindowFacts {
  int width = 0;  // inside size, border excluded
  int height = 0;
  int depth = 0;
  std::uint32_t visual = 0;
  bool readable = false;   // viewable and InputOutput
  bool inputOnly = false;  // has no pixels at all
  // The window itself, an ancestor, or (for a frame) the client inside the
  // top-level is minimised (WM_STATE Iconic).
  bool iconic = false;
  PixelArea screenInWindow;    // the screen in the window's coordinates
  std::uint32_t topLevel = 0;  // the root's child that holds the window; 0 for a root
  int xInTopPixmap = 0;        // the window's origin in the top-level's pixmap,
  int yInTopPixmap = 0;        // which includes the top-level's border
  int topPixmapWidth = 0;
  int topPixmapHeight = 0;
  int topDepth = 0;
  std::uint32_t topVisual = 0;
};

// Reads the facts of `window` with one round trip per level of its nesting
// (each level's requests sent together), and two more at most for a
// top-level window that carries no WM_STATE itself. Empty when the window
// does not exist.
std::optional<WindowFacts> ReadWindowFacts(XcbConnection& connection, std::uint32_t window);

// Whether a window still has the state a copy from it began with, asked
// right after the copy's last request: the server answers it after it has
// read the last pixels, at no round trip of its own.
class StillAsBegun {
 public:
  StillAsBegun(XcbConnection& connection, std::uint32_t window, const WindowFacts& facts)
      : connection_(connection), window_(window), facts_(facts) {}
  StillAsBegun(const StillAsBegun&) = delete;
  StillAsBegun& operator=(const StillAsBegun&) = delete;
  ~StillAsBegun();

  // Sends the questions; once only.
  void Ask();
  // False when the window is gone, has another size, or was readable and no
  // longer is (unmapped, or its top-level minimised). Asks first when Ask()
  // was not called.
  // The answer is kept: later calls give it again.
  bool Holds();
  // Whether Holds() found the window gone; asks first when it was not
  // called.
  bool Gone();

 private:
  XcbConnection& connection_;
  std::uint32_t window_;
  WindowFacts facts_;
  bool asked_ = false;
  bool read_ = false;
  bool holds_ = false;
  bool gone_ = false;
  xcb_get_geometry_cookie_t geometry_{};
  xcb_get_window_attributes_cookie_t attributes_{};
};

}  // namespace vitrine
