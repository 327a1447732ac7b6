#pragma once

#include "platform/qt/FormLibraryOnly.h"

namespace vitrine {

// Makes the application draw every window in the design style: Fusion's
// metrics, for which the designed layouts' exact lengths were made,
// under the colours the desktop chose (its theme's palette, or else its
// own style's). Call once the QApplication exists and before any window is
// made; a desktop style that cannot be made again keeps Fusion's colours.
void UseDesignStyle();

}  // namespace vitrine
