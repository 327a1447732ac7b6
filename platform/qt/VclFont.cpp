#include "platform/qt/VclFont.h"

#include <algorithm>

namespace vitrine {

namespace {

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

}  // namespace vitrine
