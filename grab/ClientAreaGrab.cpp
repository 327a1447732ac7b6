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

// The image's failure also empties the main view, which is not its target.
void Fail(ZeroSizeNotice& notice, GrabTarget& mainView) {
  notice.Show();
  mainView.Clear();
  mainView.Changed();
}

}  // namespace

void GrabToView(GrabTarget& view, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice) {
  notice.Hide();
  const ChangedOnExit changed(view);
  view.Clear();
  if (window == 0) return;

  WindowDC dc = pictures.GetDC(window);  // released on every way out
  RECT rect;
  pictures.GetClientRect(window, rect);
  if (ZeroSize(rect)) {
    notice.Show();
    view.Clear();
    return;
  }
  const int width = Extent(rect.Left, rect.Right);
  const int height = Extent(rect.Top, rect.Bottom);
  view.SetWidth(width);
  view.SetHeight(height);
  if (view.Width() == 0 || view.Height() == 0) {
    notice.Show();
    view.Clear();
    return;
  }
  pictures.StretchBlt(view.Surface(), 0, 0, view.Width(), view.Height(), dc, 0, 0, width, height, SRCCOPY);
}

void GrabToImage(GrabTarget& image, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice,
                 GrabTarget& mainView) {
  notice.Hide();
  const ChangedOnExit changed(image);
  image.Clear();
  if (window == 0) return;

  WindowDC dc = pictures.GetDC(window);  // released on every way out
  RECT rect;
  pictures.GetClientRect(window, rect);
  if (ZeroSize(rect)) {
    Fail(notice, mainView);
    return;
  }
  const int width = Extent(rect.Left, rect.Right);
  const int height = Extent(rect.Top, rect.Bottom);
  // The image's placement may keep its own size (the preview's fills its
  // window); the picture is then stretched to that size.
  image.SetWidth(width);
  image.SetHeight(height);
  if (image.Width() == 0 || image.Height() == 0) {
    Fail(notice, mainView);
    return;
  }
  pictures.StretchBlt(image.Surface(), 0, 0, image.Width(), image.Height(), dc, 0, 0, width, height, SRCCOPY);
}

}  // namespace vitrine
