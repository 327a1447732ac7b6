#pragma once

#include "platform/base/Bitmap32.h"

namespace vitrine {

// The desktop's clipboard, as the program writes it.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces everything on the clipboard, whoever placed it, by one opaque
  // picture of `picture`'s size holding its red, green and blue (alpha is
  // not carried), offered as one image type. An empty picture leaves the
  // clipboard empty. False when the clipboard could not be taken: it then
  // holds what it held before.
  virtual bool PlacePicture(const Bitmap32& picture) = 0;
};

}  // namespace vitrine
