#include "grab/ClientAreaGrab.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vitrine {

namespace {

// Right - Left (or Bottom - Top) without overflow; the targets turn a
// negative size into 0.
int Extent(std::int32_t from, std::int32_t to) {
  const std::int64_t extent = std::int64_t{to} - from;
  return static_cast<int>(
      std::clamp<std::int64_t>(extent, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool ZeroSize(const RECT& rect) { return (rect.Right == 0 && rect.Left == 0) || (rect.Bottom == 0 && rect.Top == 0); }

// Tells the owners of the targets that were touched to repaint, on every
// way out.
class ChangedOnExit {
 public:
  explicit ChangedOnExit(GrabTarget& target) : target_(target) {}
  ChangedOnExit(const ChangedOnExit&) = delete;
  ChangedOnExit& operator=(const ChangedOnExit&) = delete;
  ~ChangedOnExit() { target_.Changed(); }

 private:
  GrabTarget& target_;
};

// Both grabs: the target is cleared, sized to the client area one axis at a
// time and filled by a copy stretched to the size it then has. On a zero
// size, or a copy that failed, the notice shows and the main view, which
// may be the target itself, is emptied.
void Grab(GrabTarget& target, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice, GrabTarget& mainView) {
  notice.Hide();
  const ChangedOnExit changed(target);
  target.Clear();
  if (window == 0) return;

  WindowDC dc = pictures.GetDC(window);  // released on every way out
  const auto fail = [&] {
    notice.Show();
    mainView.Clear();
    if (&mainView != &target) mainView.Changed();
  };
  RECT rect;
  pictures.GetClientRect(window, rect);
  if (ZeroSize(rect)) return fail();
  const int width = Extent(rect.Left, rect.Right);
  const int height = Extent(rect.Top, rect.Bottom);
  // A plain image's placement may keep its own size (the preview's fills
  // its window); the picture is then stretched to that size.
  target.SetWidth(width);
  target.SetHeight(height);
  if (target.Width() == 0 || target.Height() == 0) return fail();
  // A window that went away, or changed its size, while its pixels were
  // read has no picture to show: that is the zero-size case too, never a
  // black picture passed off as the window's.
  if (!pictures.StretchBlt(target.Surface(), 0, 0, target.Width(), target.Height(), dc, 0, 0, width, height, SRCCOPY)) {
    target.Clear();
    return fail();
  }
  target.SetOwnAlpha(pictures.OwnAlpha(dc));
}

}  // namespace

void GrabToView(GrabTarget& view, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice) {
  Grab(view, window, pictures, notice, view);
}

void GrabToImage(GrabTarget& image, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice,
                 GrabTarget& mainView) {
  Grab(image, window, pictures, notice, mainView);
}

}  // namespace vitrine
