#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// The widths of the frame the window manager puts round a top-level
// window, in screen pixels.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// What the window manager is told about the program's own top-level
// windows.
class WindowManagerHints {
 public:
  virtual ~WindowManagerHints() = default;

  // Empty when a window manager hears these hints; else why not, a sentence
  // for the user.
  virtual std::string Absence() const = 0;

  // Tells the window manager that `window`, a top-level window of the
  // program's own, never takes the keyboard focus: no input hint and no
  // offer to take the focus itself. Presses on it still reach it; the
  // window that had the focus keeps it and stays the active window. Done
  // when this returns; a window that vanished is left alone.
  virtual void RefuseFocus(HWND window) = 0;

  // Keeps `window`, a top-level window of the program's own, above the
  // windows of all programs, or lets it be covered again. Done when this
  // returns; a window that vanished is left alone.
  virtual void SetStaysAbove(HWND window, bool above) = 0;

  // The frame the window manager will put round `window`, a top-level
  // window of the program's own that is not shown yet, so that the window
  // can be placed by its outer edges before it appears. Nothing when the
  // window manager does not tell ahead (or there is none).
  virtual std::optional<FrameExtents> RequestFrameExtents(HWND window) = 0;

  // Asks the window manager ahead for the frame of `window` (as above), so
  // that it answers while the window is being built; the next
  // RequestFrameExtents for the same window then only waits for that
  // answer.
  virtual void AskFrameExtents(HWND window) = 0;
};

// The hints of a desktop without a window manager: nobody hears them.
class NoWindowManager final : public WindowManagerHints {
 public:
  explicit NoWindowManager(std::string reason = "this desktop has no window manager to keep a window above the others")
      : reason_(std::move(reason)) {}

  std::string Absence() const override { return reason_; }
  void RefuseFocus(HWND) override {}
  void SetStaysAbove(HWND, bool) override {}
  std::optional<FrameExtents> RequestFrameExtents(HWND) override { return std::nullopt; }
  void AskFrameExtents(HWND) override {}

 private:
  std::string reason_;
};

}  // namespace vitrine
