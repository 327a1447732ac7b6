#pragma once

#include "grab/ZeroSizeNotice.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowPictures.h"
#include "platform/imageview/GrabTarget.h"

namespace vitrine {

// Copies `window`'s client area pixel for pixel into `view` (the main image
// view's bitmap). A window of zero size, or one whose copy failed (it went
// away or changed its size meanwhile), shows `notice` and leaves `view`
// empty; window 0 only empties `view`.
void GrabToView(GrabTarget& view, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice);

// Copies `window`'s client area into the plain image `image`, stretched to
// the size the image keeps after being asked for the client size. A window
// of zero size, or a failed copy, leaves `image` empty, shows `notice` and
// also empties `mainView`.
void GrabToImage(GrabTarget& image, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice,
                 GrabTarget& mainView);

}  // namespace vitrine
