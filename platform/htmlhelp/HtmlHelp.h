#pragma once

// The HTML help engine's interface, shared by the program that asks for
// help and the engine module that answers: the module's file name, its one
// entry point and the commands it takes.

#include <cstdint>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// The engine module, looked for in the program's installation folders.
inline constexpr const char* kHtmlHelpModule = "hhctrl.so";
inline constexpr const char* kHtmlHelpEntry = "HtmlHelpA";

inline constexpr unsigned HH_DISPLAY_TOPIC = 0;
inline constexpr unsigned HH_DISPLAY_TOC = 1;    // the viewer, contents selected
inline constexpr unsigned HH_DISPLAY_INDEX = 2;  // the viewer, index selected

// HtmlHelpA(owner, file, command, data): opens the help viewer on `file` (a
// compiled HTML help file; a bare name is looked for in the program's
// installation folders only, an absolute path is taken as given; a file
// not found or not readable is a notice in the viewer) and returns its
// window, 0 on failure. The file is read while the caller's event loop
// runs, and the window is shown once it is read (at most a few seconds,
// then the notice). The viewer has no owner when `owner` is 0, is not
// modal, and stays open after the call. Called on the program's
// user-interface thread.
using HtmlHelpProc = HWND (*)(HWND owner, const char* file, unsigned command, std::uintptr_t data);

}  // namespace vitrine
