#pragma once

#include <array>
#include <cstdint>

#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// A 3 × 3 matrix of 32-bit floats, m[row][column], acting on row vectors:
// the point (x, y) goes to (x, y, 1) · m, that is
// x' = x·m[0][0] + y·m[1][0] + m[2][0], y' = x·m[0][1] + y·m[1][1] + m[2][1].
// Every product and sum is rounded to a float on its own (no fused
// multiply-add), so results are the same on every build.
struct FloatMatrix {
  std::array<std::array<float, 3>, 3> m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  friend bool operator==(const FloatMatrix&, const FloatMatrix&) = default;
};

// The same in 16.16 fixed point.
struct FixedMatrix {
  std::array<std::array<std::int32_t, 3>, 3> m{};
  friend bool operator==(const FixedMatrix&, const FixedMatrix&) = default;
};

// a · b, each entry summed left to right in floats.
FloatMatrix Multiply(const FloatMatrix& a, const FloatMatrix& b);

// The inverse as the adjugate divided by the determinant, in floats; the
// identity when the determinant's absolute value is below 0.00001.
FloatMatrix Invert(const FloatMatrix& matrix);

// Each entry × 65536, to the nearest integer with ties to even (saturating).
FixedMatrix ToFixed(const FloatMatrix& matrix);

// An affine map built step by step; each step applies after the ones before
// it (on row vectors: matrix := matrix · step).
class AffineTransformation {
 public:
  void Clear() { matrix_ = {}; }
  void Translate(float dx, float dy);
  void Scale(float sx, float sy);

  const FloatMatrix& Matrix() const { return matrix_; }
  ViewPointF Transform(ViewPointF p) const;
  // The bounding box of the four corners of `rect` mapped.
  FloatRect TransformedBounds(const FloatRect& rect) const;

 private:
  FloatMatrix matrix_;
};

}  // namespace vitrine
