#pragma once

// The lens's rubber band as the screen shows it, found in a window's pixels
// read back from the server.

#include <optional>
#include <vector>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

// A point in the program window's own pixels.
struct WindowPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

// The centres of the rubber band's handles in `shot` (window pixels): 7 × 7
// squares, black edge, white inside.
inline std::vector<WindowPoint> Handles(const Bitmap32& shot) {
  std::vector<WindowPoint> found;
  for (int y = 3; y < shot.Height() - 3; ++y) {
    for (int x = 3; x < shot.Width() - 3; ++x) {
      bool handle = true;
      for (int dy = -3; dy <= 3 && handle; ++dy) {
        for (int dx = -3; dx <= 3 && handle; ++dx) {
          const bool edge = dx == -3 || dx == 3 || dy == -3 || dy == 3;
          handle = (shot.Pixel(x + dx, y + dy) & 0xFFFFFFu) == (edge ? 0x000000u : 0xFFFFFFu);
        }
      }
      if (handle) found.push_back({x, y});
    }
  }
  return found;
}

// Where the band's frame is: its top-left and bottom-right handle centres,
// when exactly the eight handles of one band show.
struct Band {
  WindowPoint topLeft;
  WindowPoint bottomRight;
  int Width() const { return bottomRight.x - topLeft.x; }
  int Height() const { return bottomRight.y - topLeft.y; }
};

inline std::optional<Band> FindBand(const Bitmap32& shot) {
  const std::vector<WindowPoint> handles = Handles(shot);
  if (handles.size() != 8) return std::nullopt;
  const Band band{handles.front(), handles.back()};
  const int midX = band.topLeft.x + band.Width() / 2;
  const int midY = band.topLeft.y + band.Height() / 2;
  const std::vector<WindowPoint> expected = {band.topLeft,
                                             {midX, band.topLeft.y},
                                             {band.bottomRight.x, band.topLeft.y},
                                             {band.topLeft.x, midY},
                                             {band.bottomRight.x, midY},
                                             {band.topLeft.x, band.bottomRight.y},
                                             {midX, band.bottomRight.y},
                                             band.bottomRight};
  if (handles != expected) return std::nullopt;
  return band;
}

}  // namespace vitrine::testing
