#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QColor>

namespace vitrine {

// WCAG's relative luminance of a colour and the contrast ratio of two (1 to
// 21); text reads when the ratio is at least kReadableContrast.
inline constexpr double kReadableContrast = 4.5;
double RelativeLuminance(const QColor& color);
double ContrastRatio(const QColor& a, const QColor& b);
// `text` when it reads on `background`, otherwise black or white, whichever
// reads better.
QColor ReadableOn(const QColor& background, const QColor& text);
// `fill` made darker on a light `background`, lighter on a dark one, until
// the two differ by a contrast of at least `ratio`: a mark that must be
// seen on that background, not read.
QColor StandingOut(const QColor& fill, const QColor& background, double ratio);

}  // namespace vitrine
