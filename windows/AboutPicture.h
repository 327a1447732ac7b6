#pragma once

#include <QImage>

namespace vitrine {

// The About box's picture, 256 x 192: a desktop of overlapping windows,
// one of them framed by a viewfinder, as the program frames the window it
// grabs. Drawn, so the program carries no image file.
QImage DrawAboutPicture();

}  // namespace vitrine
