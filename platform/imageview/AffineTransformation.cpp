#include "platform/imageview/AffineTransformation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vitrine {

FloatMatrix Multiply(const FloatMatrix& a, const FloatMatrix& b) {
  FloatMatrix r;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return r;
}

FloatMatrix Invert(const FloatMatrix& matrix) {
  const auto& m = matrix.m;
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Compared as a real number: a float det equal to 0.00001f, which lies
  // just below 0.00001, counts as below.
  if (!(static_cast<double>(std::fabs(det)) >= 0.00001)) return {};
  FloatMatrix adjugate;
  auto& a = adjugate.m;
  a[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  a[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  a[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  a[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  a[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  a[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  a[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  a[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  a[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  for (auto& row : a) {
    for (float& entry : row) entry = entry / det;
  }
  return adjugate;
}

FixedMatrix ToFixed(const FloatMatrix& matrix) {
  FixedMatrix fixed;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      // Scaling by a power of two is exact; only the rounding to an integer
      // loses anything.
      const float scaled = std::nearbyint(matrix.m[i][j] * 65536.0f);
      std::int32_t value = 0;
      if (std::isnan(scaled)) {
        value = 0;
      } else if (scaled >= 2147483648.0f) {
        value = std::numeric_limits<std::int32_t>::max();
      } else if (scaled < -2147483648.0f) {
        value = std::numeric_limits<std::int32_t>::min();
      } else {
        value = static_cast<std::int32_t>(scaled);
      }
      fixed.m[i][j] = value;
    }
  }
  return fixed;
}

void AffineTransformation::Translate(float dx, float dy) {
  FloatMatrix step;
  step.m[2][0] = dx;
  step.m[2][1] = dy;
  matrix_ = Multiply(matrix_, step);
}

void AffineTransformation::Scale(float sx, float sy) {
  FloatMatrix step;
  step.m[0][0] = sx;
  step.m[1][1] = sy;
  matrix_ = Multiply(matrix_, step);
}

ViewPointF AffineTransformation::Transform(ViewPointF p) const {
  const auto& m = matrix_.m;
  return {p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]};
}

FloatRect AffineTransformation::TransformedBounds(const FloatRect& rect) const {
  const ViewPointF corners[] = {Transform({rect.left, rect.top}), Transform({rect.right, rect.top}),
                                Transform({rect.right, rect.bottom}), Transform({rect.left, rect.bottom})};
  FloatRect bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const ViewPointF& c : corners) {
    bounds.left = std::min(bounds.left, c.x);
    bounds.top = std::min(bounds.top, c.y);
    bounds.right = std::max(bounds.right, c.x);
    bounds.bottom = std::max(bounds.bottom, c.y);
  }
  return bounds;
}

}  // namespace vitrine
