#pragma once

#include <cstdint>

namespace vitrine {

// How an image view sizes its picture. The values are the bytes the scale
// mode tables hold.
//
// smOptimal and smOptimalScaled are never chosen by the program's radio
// groups; here they mean: the picture as in smNormal (or smScale for
// smOptimalScaled) when that fits the viewport on both axes, else as in
// smResize.
enum class ScaleMode : std::uint8_t {
  smNormal = 0,
  smStretch = 1,
  smScale = 2,
  smResize = 3,
  smOptimal = 4,
  smOptimalScaled = 5,
};

inline constexpr int kScaleModeCount = 6;

// Anything whose scale mode the scale-mode radio groups set.
class ScaleModeTarget {
 public:
  virtual ~ScaleModeTarget() = default;
  // Re-lays out and re-centres on the picture's middle, also when `mode` is
  // the mode already shown.
  virtual void SetScaleMode(ScaleMode mode) = 0;
};

}  // namespace vitrine
