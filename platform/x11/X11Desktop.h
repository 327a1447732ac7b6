#pragma once

// Opens the desktop: the program's entry does it once (app/main.cpp, where
// VITRINE_PROGRAM_ENTRY is defined) and hands the rest of the program a
// Desktop. The backend itself, and its tests, see it too.
#if !defined(VITRINE_PROGRAM_ENTRY) && !defined(VITRINE_X11_BACKEND)
#error \
    "platform/x11/X11Desktop.h is for the program's entry (app/main.cpp) alone: everything else is handed a Desktop (platform/desktop/Desktop.h)"
#endif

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
// from KeepPictures() or the first picture on, every top-level window's,
// or, for a process that grabs once and ends, from PrepareToGrab on, only
// the target's and only where the screen does not show what the grab
// copies.
X11DesktopOpening OpenX11Desktop(const char* displayName = nullptr, std::unique_ptr<Clipboard> clipboard = nullptr,
                                 bool redirectAtOpen = true);

}  // namespace vitrine
