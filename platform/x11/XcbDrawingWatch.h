#pragma once

#include "platform/x11/BackendOnly.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/base/WindowHandle.h"
#include "platform/x11/WindowFacts.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

// Keeping a top-level window's pixels off the screen (Composite) shows its
// program the parts that were covered or off the screen: the server paints
// them with the window's background and asks the program to draw them. A
// grab right after that must wait for the program, or it copies the
// background. What follows tells which parts those are and watches the
// program draw them.

// A program answers an exposure within a few milliseconds when it is not
// busy; one that has begun and then pauses this long is taken as done, and
// a slow one is waited for up to the limit.
inline constexpr std::chrono::milliseconds kRedrawQuiet{40};
inline constexpr std::chrono::milliseconds kRedrawLimit{1500};

// `area` less every rectangle of `taken`.
std::vector<PixelArea> Subtract(std::vector<PixelArea> area, const std::vector<PixelArea>& taken);
// The parts of `area` inside `box`.
std::vector<PixelArea> Within(const std::vector<PixelArea>& area, PixelArea box);

// The parts of a top-level window that lie off the screen or under another
// shown child of the root, in the coordinates of its outer rectangle
// (border included, as its off-screen pixmap has them).
struct HiddenParts {
  std::uint32_t window = 0;
  int border = 0;
  std::vector<PixelArea> parts;  // empty: wholly in view
};

// For `outermost`, a child of its root; none when it is gone or not shown.
std::optional<HiddenParts> ReadHiddenParts(XcbConnection& connection, HWND outermost);

// For every shown InputOutput child of `root` that someone else does not
// keep off the screen already and that is not wholly in view, in one batch
// of requests.
std::vector<HiddenParts> ReadHiddenChildren(XcbConnection& connection, std::uint32_t root);

// Whether the Damage and XFixes extensions, which the watch needs, are
// there; asks the server once per connection that calls it.
bool DrawingCanBeWatched(XcbConnection& connection);

// Watches a window's drawing (Damage) from its making on. X gives no event
// for "done drawing": the drawing is done when it has covered the parts
// waited for, or when it has begun there and then paused.
class DrawingWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // `hidden`: the window and its border; DrawingCanBeWatched must have
  // held.
  explicit DrawingWatch(XcbConnection& connection, const HiddenParts& hidden);
  DrawingWatch(const DrawingWatch&) = delete;
  DrawingWatch& operator=(const DrawingWatch&) = delete;
  ~DrawingWatch();

  bool Watching() const { return damage_ != 0; }
  const std::vector<PixelArea>& Hidden() const { return hidden_; }

  // Forgets what was drawn until now, without a round trip: sent right
  // after the redirection, so that the background the server paints over
  // the exposed parts is not taken for the program's drawing.
  void Forget();

  // Waits until the programs have drawn all of `area` (outer-rectangle
  // coordinates), or the one with the largest part of it has drawn there
  // and then all drew nothing for `quiet`, or `end` has come. False when
  // that one drew nothing there before `end`.
  bool WaitForDrawing(std::vector<PixelArea> area, Clock::duration quiet, Clock::time_point end);

  // Waits until the window has drawn nothing for `quiet` in a row, at most
  // until `end`: where the parts to draw are not known.
  void WaitUntilQuiet(Clock::duration quiet, Clock::time_point end);

 private:
  // What was drawn since the last take, in outer-rectangle coordinates;
  // the next drawing sends a notice again.
  std::vector<PixelArea> Take();
  // `area` split by the children of the window that lie over it, each
  // drawn by its own program, and the rest.
  std::vector<std::vector<PixelArea>> ByDrawer(const std::vector<PixelArea>& area);
  // Waits for the next notice of this window's drawing; false at `until`.
  bool AwaitNotice(Clock::time_point until);

  XcbConnection& connection_;
  std::uint32_t window_ = 0;
  std::uint32_t damage_ = 0;
  std::uint32_t region_ = 0;
  int border_ = 0;
  std::uint8_t firstEvent_ = 0;
  std::vector<PixelArea> hidden_;
};

}  // namespace vitrine
