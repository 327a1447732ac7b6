#pragma once

#include "platform/base/Bitmap32.h"

namespace vitrine {

// Where a grab puts its picture: the bitmap of an image view, or the picture
// of a plain image control. The grab clears it, sizes it one axis at a time
// (each change may re-lay out the owner), reads the size back, copies into
// Surface() and then, on every way out, calls Changed().
class GrabTarget {
 public:
  virtual ~GrabTarget() = default;

  virtual void Clear() = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Pixels of Width() x Height(), valid until the next size change. After
  // SetHeight their values are undefined: the grab's copy writes every one.
  virtual Bitmap32& Surface() = 0;
  // The grab is done with the target: the owner repaints, and a picture
  // left empty gives back the memory it kept for a next size.
  virtual void Changed() = 0;
  // After a copy: whether the fourth byte of every pixel is the window's
  // own alpha (a window of depth 32) rather than 255. A target that only
  // shows its picture may ignore it; a size change makes it false again.
  virtual void SetOwnAlpha(bool ownAlpha) { (void)ownAlpha; }
};

}  // namespace vitrine
