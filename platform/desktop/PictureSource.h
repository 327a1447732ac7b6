#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/base/Bitmap32.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowPictures.h"

namespace vitrine {

// Why grabbing one window gave no picture.
enum class WindowGrabFailure {
  None,
  NoSuchWindow,  // no window of that handle exists
  NoClientArea,  // zero size, or minimised
  NotShown,      // not mapped, or inside a window that is not
  WentAway,      // destroyed while its pixels were read
  Changed,       // resized, unmapped or hidden while its pixels were read
};

struct WindowGrabResult {
  Bitmap32 picture;  // empty on a failure
  // The fourth byte of `picture` is the window's own alpha (depth 32).
  bool ownAlpha = false;
  WindowGrabFailure failure = WindowGrabFailure::None;
};

// The desktop's pictures of its windows: the client-area copy the grab
// commands are written against (WindowPictures), and what a grab without an
// image view needs around it.
class PictureSource : public WindowPictures {
 public:
  // Empty when this desktop gives pictures of its windows; else why not, a
  // sentence for the user.
  virtual std::string Absence() const = 0;

  // Keeps every window's own pixels from now on, so that a grab finds what
  // is covered or off the screen without readying it first. For the main
  // window, once its first tree is shown; a desktop that always has them
  // (or never) has nothing to do.
  virtual void KeepPictures() = 0;

  // Readies the pictures for a grab of `window` that follows at once. A
  // desktop that starts keeping a window's own pixels only now (a grab from
  // the command line, of a window not wholly in view) waits here,
  // boundedly, for the window's program to draw what that has just shown
  // of it; otherwise nothing to do. `uncovered`: something over the window
  // went away just now (a pick's outline), so its program may still be
  // redrawing there. False when the program drew nothing of it in time: the
  // grab then copies what the window holds.
  virtual bool PrepareToGrab(HWND window, bool uncovered) = 0;

  // Copies `window`'s client area pixel for pixel, as the Grab command
  // does, and says why when there is no picture: the window is not there,
  // has no client area, is not shown, or went away or changed while its
  // pixels were read. Throws Exception where StretchBlt does.
  virtual WindowGrabResult GrabClientArea(HWND window) = 0;
};

// The pictures of a desktop that gives none: every window is without a
// client area, every copy fails.
class NoPictures final : public PictureSource {
 public:
  explicit NoPictures(std::string reason = "this desktop gives no pictures of its windows")
      : reason_(std::move(reason)) {}

  std::string Absence() const override { return reason_; }
  void KeepPictures() override {}
  bool PrepareToGrab(HWND, bool) override { return false; }
  WindowGrabResult GrabClientArea(HWND) override {
    WindowGrabResult result;
    result.failure = WindowGrabFailure::NoClientArea;
    return result;
  }
  WindowDC GetDC(HWND window) override { return WindowDC(*this, window); }
  bool GetClientRect(HWND, RECT& rect) override {
    rect = RECT{};
    return false;
  }
  bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC&, int, int, int, int,
                  std::uint32_t) override;

 protected:
  void ReleaseDC(HWND, WindowDC&) noexcept override {}

 private:
  std::string reason_;
};

}  // namespace vitrine
