#include "platform/qt/DpiScale.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace vitrine {

namespace {

constexpr double kDesignDpi = 120.0;

}  // namespace

DpiScale DpiScale::ForScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return DpiScale(dpi > 0 ? dpi / kDesignDpi : 1.0);
}

int DpiScale::operator()(int designPx) const { return static_cast<int>(std::lround(designPx * factor_)); }

}  // namespace vitrine
