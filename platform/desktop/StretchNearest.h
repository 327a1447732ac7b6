#pragma once

#include "platform/base/Bitmap32.h"

namespace vitrine {

// Scales a source rectangle of sw x sh pixels into the rectangle (dx, dy, dw,
// dh) of `dest` (bitmap pixels), clipped to `dest`, each axis by its own
// factor: every destination pixel takes the source pixel under its centre.
// `known` holds the part of the source that could be read, its top-left
// corner at (knownX, knownY) inside the source rectangle; destination pixels
// that fall on the rest become 0. All four bytes are copied. Nothing happens
// when either rectangle is empty.
void StretchNearest(const Bitmap32& known, int knownX, int knownY, int sw, int sh, Bitmap32& dest, int dx, int dy,
                    int dw, int dh);

}  // namespace vitrine
