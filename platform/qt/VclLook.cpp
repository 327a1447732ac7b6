#include "platform/qt/VclLook.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vitrine {

namespace {

constexpr double kDesignDpi = 120.0;

// The system colours are the desktop's: each one is the matching role of
// the application's palette, so a dark desktop theme makes the whole
// window dark, not half of it.
QColor SystemColor(TColor color) {
  const QPalette palette = QGuiApplication::palette();
  switch (color & 0xFFu) {
    case 0x02:  // active title bar
      return palette.color(QPalette::Active, QPalette::Highlight);
    case 0x09:  // active title text
    case 0x0E:  // highlight text
      // Made readable: Qt's own palette has white on a light blue.
      return ReadableOn(palette.color(QPalette::Active, QPalette::Highlight),
                        palette.color(QPalette::Active, QPalette::HighlightedText));
    case 0x03:  // inactive title bar
      return palette.color(QPalette::Mid);
    case 0x13:  // inactive title text
      return ReadableOn(palette.color(QPalette::Mid), palette.color(QPalette::WindowText));
    case 0x17:  // hint text
      return palette.color(QPalette::ToolTipText);
    case 0x18:  // hint background
      return palette.color(QPalette::ToolTipBase);
    case 0x05:  // window (the inside of edits and lists)
      return palette.color(QPalette::Base);
    case 0x08:  // window text
      return palette.color(QPalette::Text);
    case 0x0D:  // highlight
      return palette.color(QPalette::Active, QPalette::Highlight);
    case 0x10:  // button shadow
      return palette.color(QPalette::Mid);
    case 0x11:  // grey text
      return palette.color(QPalette::Disabled, QPalette::Text);
    case 0x12:  // button text
      return palette.color(QPalette::ButtonText);
    case 0x0F:  // button face
    default:
      return palette.color(QPalette::Window);
  }
}

bool IsSystemColor(TColor color) { return (color & 0xFF000000u) != 0; }

// Plain text: a system colour, or the design's black or white. Such text
// follows its background (ReadableOn); a coloured text (a red notice, a
// blue link) is the design's own and keeps its colour.
bool IsPlainText(TColor color) {
  return IsSystemColor(color) || (color & 0xFFFFFFu) == clBlack || (color & 0xFFFFFFu) == clWhite;
}

// Linux has neither face; DejaVu Sans is in every Debian install and its
// letters are wider, so it is set a little narrower to keep the layout's
// proportions.
struct FaceMapping {
  const char* designFace;
  const char* family;
  int stretch;
};
constexpr FaceMapping kFaces[] = {
    {"MS Sans Serif", "DejaVu Sans", 80},
    {"Tahoma", "DejaVu Sans", 80},
    {"MS Shell Dlg 2", "DejaVu Sans", 80},
};

// Large text (the design's coloured texts are all large and bold) reads
// from this contrast on.
constexpr double kLargeTextContrast = 3.0;

// The design's `text` colour as drawn on `background`. Plain text becomes
// black or white where it would not read; a coloured text (a red notice, a
// blue link) keeps its colour where it reads as large text, and is
// otherwise lightened on a dark background or darkened on a light one
// until it reads, so that it stays the colour it was.
QColor ReadableText(const QColor& background, TColor text) {
  const QColor ink = VclColor(text);
  if (IsPlainText(text)) return ReadableOn(background, ink);
  if (ContrastRatio(background, ink) >= kLargeTextContrast) return ink;
  return StandingOut(ink, background, kReadableContrast);
}

}  // namespace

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

QColor VclColor(TColor color) {
  if (IsSystemColor(color)) return SystemColor(color);
  return {static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
          static_cast<int>((color >> 16) & 0xFFu)};
}

DpiScale DpiScale::ForScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return DpiScale(dpi > 0 ? dpi / kDesignDpi : 1.0);
}

int DpiScale::operator()(int designPx) const { return static_cast<int>(std::lround(designPx * factor_)); }

QFont VclFont(const QString& face, int height, unsigned styles, const DpiScale& scale) {
  QFont font;
  font.setFamily(face);
  for (const FaceMapping& mapping : kFaces) {
    if (face.compare(QLatin1String(mapping.designFace), Qt::CaseInsensitive) == 0) {
      font.setFamily(QString::fromLatin1(mapping.family));
      font.setStretch(mapping.stretch);
      break;
    }
  }
  font.setStyleHint(QFont::SansSerif);
  // A negative height is the em height, which is what a pixel size sets; a
  // positive one includes the internal leading, roughly a fifth of it.
  const int emDesignPx = height < 0 ? -height : height * 4 / 5;
  font.setPixelSize(std::max(1, scale(emDesignPx)));
  font.setBold((styles & fsBold) != 0);
  font.setItalic((styles & fsItalic) != 0);
  font.setUnderline((styles & fsUnderline) != 0);
  return font;
}

void SetVclColors(QWidget& widget, TColor background, TColor text) {
  const QColor fill = VclColor(background);
  // The design's black on the desktop's dark window, or a dark theme's
  // light text on a sky-blue panel of the design's, would not read: plain
  // text then becomes black or white, whichever reads.
  const QColor ink = ReadableText(fill, text);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, fill);
  palette.setColor(QPalette::Button, fill);
  palette.setColor(QPalette::WindowText, ink);
  palette.setColor(QPalette::ButtonText, ink);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

void SetVclTextColor(QWidget& widget, TColor text) {
  QPalette palette = widget.palette();
  const QColor ink = ReadableText(palette.color(widget.backgroundRole()), text);
  // Text is also what is drawn on the widget's own inside (Base): an edit's
  // letters, a check box's mark.
  const QColor inside = ReadableText(palette.color(QPalette::Base), text);
  palette.setColor(QPalette::WindowText, ink);
  palette.setColor(QPalette::Text, inside);
  palette.setColor(QPalette::ButtonText, ink);
  widget.setPalette(palette);
}

}  // namespace vitrine
