#pragma once

// The desktop of a Plasma Wayland session: KWin's native Wayland windows
// beside the X windows of its Xwayland server. The program itself is an X
// client of that Xwayland, so its own windows, its clipboard and the X
// windows with their children are the X11 desktop's; KWin adds its native
// windows (listed, watched and pictured over the session bus).

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/Desktop.h"

namespace vitrine::kwin {

// The KWin desktop, or why there is none.
struct KWinDesktopOpening {
  std::unique_ptr<Desktop> desktop;
  // Set when `desktop` is null: a sentence for the user.
  std::string error;
};

// Says a sentence to the user about the desktop itself (KWin refusing its
// window pictures); called at most once per kind of trouble in a run.
using DesktopNotice = std::function<void(const std::string& sentence)>;

// Joins KWin on the session bus to `xwayland`, the X11 desktop of the
// session's Xwayland display, which the KWin desktop takes over; on a
// failure (no session bus, no KWin on it) `xwayland` is left as it was.
// The process must have its Qt application object for as long as the
// desktop lives.
KWinDesktopOpening OpenKWinDesktop(std::unique_ptr<Desktop>& xwayland, DesktopNotice notice = {});

// The module that opens the KWin desktop for a program that does not link
// D-Bus (the command line), beside the program's other modules, and its
// entry point (KWinDesktopModule.cpp): Desktop* (std::unique_ptr<Desktop>*
// xwayland, void (*notice)(const char*), std::string* error), the caller
// owning the result.
inline constexpr const char* kKWinModule = "vitrine-kwin.so";
inline constexpr const char* kKWinModuleEntry = "VitrineOpenKWinDesktop";

}  // namespace vitrine::kwin
