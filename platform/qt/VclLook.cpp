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

// The system colours of the desktop the layout was designed on.
QColor SystemColor(TColor color) {
  switch (color & 0xFFu) {
    case 0x02:
      return {0x99, 0xB4, 0xD1};  // active title bar
    case 0x03:
      return {0xBF, 0xCD, 0xDB};  // inactive title bar
    case 0x09:
      return {0x00, 0x00, 0x00};  // active title text
    case 0x13:
      return {0x43, 0x4E, 0x54};  // inactive title text
    case 0x17:
      return {0x00, 0x00, 0x00};  // hint text
    case 0x18:
      return {0xFF, 0xFF, 0xE1};  // hint background
    case 0x05:
      return {0xFF, 0xFF, 0xFF};  // window
    case 0x08:
      return {0x00, 0x00, 0x00};  // window text
    case 0x0D:
      return {0x00, 0x78, 0xD7};  // highlight
    case 0x0E:
      return {0xFF, 0xFF, 0xFF};  // highlight text
    case 0x10:
      return {0xA0, 0xA0, 0xA0};  // button shadow
    case 0x11:
      return {0x6D, 0x6D, 0x6D};  // grey text
    case 0x0F:                    // button face
    default:
      return {0xF0, 0xF0, 0xF0};
  }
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

}  // namespace

QColor VclColor(TColor color) {
  if ((color & 0xFF000000u) != 0) return SystemColor(color);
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
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, VclColor(background));
  palette.setColor(QPalette::Button, VclColor(background));
  palette.setColor(QPalette::WindowText, VclColor(text));
  palette.setColor(QPalette::ButtonText, VclColor(text));
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

void SetVclTextColor(QWidget& widget, TColor text) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, VclColor(text));
  palette.setColor(QPalette::Text, VclColor(text));
  palette.setColor(QPalette::ButtonText, VclColor(text));
  widget.setPalette(palette);
}

}  // namespace vitrine
