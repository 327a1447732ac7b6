#include "platform/desktop/PictureSource.h"

#include <algorithm>

namespace vitrine {

bool NoPictures::StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC&, int, int, int, int,
                            std::uint32_t) {
  // Nothing of a window can be read: the destination keeps nothing it
  // held, as after a copy from a window that does not exist.
  for (int y = std::max(dy, 0); y < std::min(dy + dh, dest.Height()); ++y) {
    for (int x = std::max(dx, 0); x < std::min(dx + dw, dest.Width()); ++x) dest.SetPixel(x, y, 0);
  }
  return false;
}

}  // namespace vitrine
