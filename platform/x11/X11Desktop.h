#pragma once

#include <memory>
#include <string>

#include "platform/desktop/Desktop.h"

namespace vitrine {

// The desktop of an X server, or why there is none.
struct X11DesktopOpening {
  std::unique_ptr<Desktop> desktop;
  // Set when `desktop` is null: a sentence for the user.
  std::string error;
};

// Connects to the X server named by `displayName` (DISPLAY when null) and
// keeps the connection for the desktop's lifetime. `clipboard` becomes the
// desktop's clipboard: the selections are served by whoever runs the event
// loop (the form library, platform/qt/QtClipboard.h), not by this backend.
// Without one the clipboard can never be taken.
//
// `redirectAtOpen` false: the windows' pixels are kept off the screen only
// from the first grab on (PrepareToGrab or Pictures()), for a process that
// grabs once and ends; the main window redirects them at once, so that a
// grab never waits.
X11DesktopOpening OpenX11Desktop(const char* displayName = nullptr, std::unique_ptr<Clipboard> clipboard = nullptr,
                                 bool redirectAtOpen = true);

}  // namespace vitrine
