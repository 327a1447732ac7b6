#include "grab/WindowGrab.h"

#include "grab/ClientAreaGrab.h"

namespace vitrine {

namespace {

// A grab target that is nothing but a bitmap.
class BitmapTarget final : public GrabTarget {
 public:
  BitmapTarget(Bitmap32& bitmap, bool& ownAlpha) : bitmap_(bitmap), ownAlpha_(ownAlpha) {}
  void Clear() override { bitmap_.Clear(); }
  void SetWidth(int width) override { bitmap_.SetSizeForOverwrite(width, bitmap_.Height()); }
  void SetHeight(int height) override { bitmap_.SetSizeForOverwrite(bitmap_.Width(), height); }
  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }
  Bitmap32& Surface() override { return bitmap_; }
  void Changed() override { bitmap_.ReleaseMemory(); }
  void SetOwnAlpha(bool ownAlpha) override { ownAlpha_ = ownAlpha; }

 private:
  Bitmap32& bitmap_;
  bool& ownAlpha_;
};

class RecordedNotice final : public ZeroSizeNotice {
 public:
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  bool shown = false;
};

}  // namespace

WindowGrabResult GrabWindowPicture(Desktop& desktop, HWND window) {
  WindowGrabResult result;
  if (!desktop.WindowExists(window)) {
    result.failure = WindowGrabFailure::NoSuchWindow;
    return result;
  }
  RECT rect;
  desktop.Pictures().GetClientRect(window, rect);
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
    result.failure = desktop.WindowExists(window) ? WindowGrabFailure::NoClientArea : WindowGrabFailure::WentAway;
    return result;
  }
  // The Grab command copies such a window as black; a script asked for
  // the window's picture and gets none.
  if (!desktop.WindowShown(window)) {
    result.failure = desktop.WindowExists(window) ? WindowGrabFailure::NotShown : WindowGrabFailure::WentAway;
    return result;
  }
  BitmapTarget target(result.picture, result.ownAlpha);
  RecordedNotice notice;
  GrabToView(target, window, desktop.Pictures(), notice);
  if (notice.shown || result.picture.Empty()) {
    result.picture.Clear();
    result.picture.ReleaseMemory();
    result.ownAlpha = false;
    result.failure = desktop.WindowExists(window) ? WindowGrabFailure::Changed : WindowGrabFailure::WentAway;
  }
  return result;
}

}  // namespace vitrine
