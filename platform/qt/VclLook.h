#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

class QWidget;

namespace vitrine {

// Colours as the form designer names them: 0x00BBGGRR values, or one of the
// system colours below (top byte set).
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clActiveCaption = 0xFF000002;
constexpr TColor clInactiveCaption = 0xFF000003;
constexpr TColor clCaptionText = 0xFF000009;
constexpr TColor clInfoBk = 0xFF000018;
constexpr TColor clInfoText = 0xFF000017;
constexpr TColor clInactiveCaptionText = 0xFF000013;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clHighlight = 0xFF00000D;
constexpr TColor clHighlightText = 0xFF00000E;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clGrayText = 0xFF000011;

// The one place where designer colours become screen colours: a colour of
// the design is itself, a system colour the matching role of the
// application's palette (the desktop's theme).
QColor VclColor(TColor color);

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

enum FontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2, fsUnderline = 4 };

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

// A designer font: `face` as named on the original desktop, `height` in
// design pixels (negative: character height without internal leading), the
// styles as FontStyle bits. Faces that Linux lacks map onto installed ones.
QFont VclFont(const QString& face, int height, unsigned styles, const DpiScale& scale);

// Fills the widget's background with `color` and sets its text colour.
// Plain text (a system colour, black or white) is made readable on the
// background (ReadableOn); coloured text keeps its colour where it reads
// as large text (3:1), else it is made lighter or darker until it reads.
void SetVclColors(QWidget& widget, TColor background, TColor text = clWindowText);
// The text colour alone, on the background the widget has now.
void SetVclTextColor(QWidget& widget, TColor text);

}  // namespace vitrine
