#include "platform/qt/Contrast.h"

#include <algorithm>
#include <cmath>

namespace vitrine {

double RelativeLuminance(const QColor& color) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& background, const QColor& text) {
  if (ContrastRatio(background, text) >= kReadableContrast) return text;
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

QColor StandingOut(const QColor& fill, const QColor& background, double ratio) {
  // Mid-grey's luminance: a background above it is light.
  const bool light = RelativeLuminance(background) > 0.18;
  QColor shade = fill;
  // Bounded: black and white stand out from all but the opposite end.
  for (int step = 0; step < 16 && ContrastRatio(shade, background) < ratio; ++step) {
    shade = light ? shade.darker(115) : shade.lighter(115);
    // Lighter scales the value, which stays put at 0.
    if (!light && shade.value() < 16) shade = QColor::fromHsv(shade.hsvHue(), shade.hsvSaturation(), 16);
  }
  return shade;
}

}  // namespace vitrine
