#pragma once

#include <functional>

#include "grab/ZeroSizeNotice.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowPictures.h"
#include "platform/imageview/GrabTarget.h"

namespace vitrine {

// What the Grab command (the GRAB button, its pop-up and main menu items)
// works on.
struct GrabCommandParts {
  HWND selectedHandle = 0;
  GrabTarget& mainView;
  WindowPictures& pictures;
  ZeroSizeNotice& notice;
  // Selects "Normal" in the scale mode radio group and applies it.
  std::function<void()> showNormal;
  // Removes a shown lens; puts a fresh one on the picture when
  // `pictureShown` (the main view's bitmap is not empty). May be empty.
  std::function<void(bool pictureShown)> renewLens;
};

// Grabs the selected window into the main view and shows it one to one.
// With nothing selected only the notice is hidden.
void GrabCommand(const GrabCommandParts& parts);

}  // namespace vitrine
