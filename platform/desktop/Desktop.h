#pragma once

#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Picking.h"
#include "platform/desktop/PictureSource.h"
#include "platform/desktop/Watching.h"
#include "platform/desktop/WindowManagerHints.h"
#include "platform/desktop/WindowSource.h"

namespace vitrine {

// Everything the program asks of the desktop it runs on, one role each:
// its windows, their pictures, what the window manager is told about the
// program's own windows, picking a window with the pointer, watching the
// desktop change, and its clipboard. A desktop without one of them hands
// out that role's null implementation (NoPicking, NoWatching,
// NoWindowManager, NoPictures), which says why. Made once at program start
// (by the window system's backend) and handed to the main window; no window
// class decides which desktop it talks to. Every role lives as long as the
// desktop.
class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual WindowSource& Windows() = 0;
  virtual PictureSource& Pictures() = 0;
  virtual WindowManagerHints& Hints() = 0;
  virtual Picking& Picker() = 0;
  virtual Watching& Watcher() = 0;
  virtual Clipboard& SystemClipboard() = 0;
};

}  // namespace vitrine
