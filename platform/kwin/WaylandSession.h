#pragma once

// Which desktop the program runs on: an X11 session, a Plasma Wayland
// session (KWin tells of every window over the session bus), or another
// Wayland session, where the program sees only the windows of Xwayland.

#include <chrono>
#include <functional>
#include <string_view>

namespace vitrine::kwin {

enum class SessionDesktop {
  X11,           // no Wayland session: the X display is the whole desktop
  KWinWayland,   // KWin's Wayland session: native and Xwayland windows alike
  OtherWayland,  // another compositor: its native windows are out of reach
};

// The choice from WAYLAND_DISPLAY and XDG_SESSION_TYPE as the environment
// gives them (empty when unset). `kwinOnSessionBus` says whether
// org.kde.KWin has an owner on the session bus; it is called only when the
// answer depends on it, so no bus is asked outside a Wayland session.
SessionDesktop ChooseSessionDesktop(std::string_view waylandDisplay, std::string_view sessionType,
                                    const std::function<bool()>& kwinOnSessionBus);

// The choice for this process's WAYLAND_DISPLAY and XDG_SESSION_TYPE.
SessionDesktop SessionDesktopOfEnvironment(const std::function<bool()>& kwinOnSessionBus);

// How long the start-up waits for the session bus's answer at most. The bus
// daemon answers in a millisecond; a bus that does not answer in this time
// is taken for one without KWin.
inline constexpr std::chrono::milliseconds kSessionProbeBound{250};

// Whether org.kde.KWin has an owner on this process's session bus
// (DBUS_SESSION_BUS_ADDRESS), asked within `bound`: some 2 ms with a bus,
// under 1 ms without one. Asks on the process's Qt application object, or
// on one of its own while there is none.
bool KWinOnSessionBus(std::chrono::milliseconds bound = kSessionProbeBound);

// SessionDesktopOfEnvironment, asking KWinOnSessionBus where it must;
// outside a Wayland session it reads the environment only.
SessionDesktop DetectSessionDesktop(std::chrono::milliseconds bound = kSessionProbeBound);

// The module that holds KWinOnSessionBus for a program that does not link
// D-Bus (the command line), beside the program's other modules, and its
// entry point: int (int boundMs), nonzero when KWin is on the bus. It
// stays loaded once loaded: the bus library's thread outlives the question.
inline constexpr const char* kSessionModule = "vitrine-session.so";
inline constexpr const char* kSessionModuleEntry = "VitrineKWinOnSessionBus";
// Its entry point for the KWin desktop of the command line
// (SessionModule.cpp).
inline constexpr const char* kKWinDesktopEntry = "VitrineOpenKWinDesktop";

// What a user of another Wayland session is told once: the tree, --list
// and --grab miss the native windows there.
inline constexpr std::string_view kOtherWaylandNotice =
    "Native Wayland windows are not visible to Vitrine on this desktop: it lists and grabs its X11 (Xwayland) windows "
    "only";

}  // namespace vitrine::kwin
