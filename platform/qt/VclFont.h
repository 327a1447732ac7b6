#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QFont>
#include <QString>

#include "platform/qt/DpiScale.h"

namespace vitrine {

enum FontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2, fsUnderline = 4 };

// A designer font: `face` as named on the original desktop, `height` in
// design pixels (negative: character height without internal leading), the
// styles as FontStyle bits. Faces that Linux lacks map onto installed ones.
QFont VclFont(const QString& face, int height, unsigned styles, const DpiScale& scale);

}  // namespace vitrine
