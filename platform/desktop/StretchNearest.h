#pragma once

#include <cstdint>
#include <vector>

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

// The same scaling for a source that arrives one row at a time, top row
// first, so that the whole source never has to be in memory: the known part
// is knownWidth pixels wide at (knownX, knownY) inside the source
// rectangle; its rows are 0 to however many arrive.
class NearestRowScaler {
 public:
  NearestRowScaler(int knownX, int knownY, int knownWidth, int sw, int sh, Bitmap32& dest, int dx, int dy, int dw,
                   int dh);

  // Row `y` of the known part (0 its top), knownWidth pixels. Rows come in
  // order; each is read only during the call.
  void Row(int y, const std::uint32_t* pixels);
  // Sets the destination pixels that no known row fell on to 0.
  void Finish();

 private:
  // The known part's row under destination row `y`, maybe outside it.
  std::int64_t KnownRowOf(int y) const;
  void ZeroRow(int y);

  Bitmap32& dest_;
  int knownY_;
  int sh_;
  int dy_;
  int dh_;
  int x0_ = 0;
  int y_ = 0;                 // the next destination row to write
  int y1_ = 0;                // the end of the destination rows
  std::vector<int> columns_;  // column of the known part for each destination column, -1 where none
};

}  // namespace vitrine
