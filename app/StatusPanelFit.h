#pragma once

namespace vitrine {

// How status panel 0 is fitted to its text.
struct StatusPanelFit {
  int widthPx;  // the panel's new width
  bool cut;     // the text does not fit: the part carries it as its tip
};

// Three quarters of the bar, computed as the bar's width divided by 4 with
// the remainder dropped, times 3: 1294 gives 969, 1001 gives 750.
constexpr int StatusPanelLimit(int barWidthPx) { return barWidthPx / 4 * 3; }

// The text's width plus twice the bar's vertical border plus 2, unless that
// exceeds the limit: then the limit, and the text is cut. A width equal to
// the limit fits.
constexpr StatusPanelFit FitStatusPanelWidth(int textWidthPx, int verticalBorderPx, int barWidthPx) {
  const int needed = textWidthPx + 2 * verticalBorderPx + 2;
  const int limit = StatusPanelLimit(barWidthPx);
  if (limit < needed) return {limit, true};
  return {needed, false};
}

}  // namespace vitrine
