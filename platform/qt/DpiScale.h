#pragma once

#include "platform/qt/FormLibraryOnly.h"

namespace vitrine {

// Layout sizes are designed for 120 dots per inch; this scales them to the
// screen the widget is on.
class DpiScale {
 public:
  explicit DpiScale(double factor = 1.0) : factor_(factor) {}
  // From the logical resolution of the primary screen.
  static DpiScale ForScreen();

  double Factor() const { return factor_; }
  // A design length in pixels at 120 dpi, in screen pixels.
  int operator()(int designPx) const;

 private:
  double factor_;
};

}  // namespace vitrine
