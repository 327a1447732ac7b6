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

// How long the start-up waits for the session bus's answer at most. The bus
// daemon answers in a millisecond; a bus that does not answer in this time
// is taken for one without KWin.
inline constexpr std::chrono::milliseconds kSessionProbeBound{250};

// The choice for this process's environment, asking its session bus
// (DBUS_SESSION_BUS_ADDRESS) within `bound` where it must: some 2 ms with
// a bus, under 1 ms without one. Outside a Wayland session it reads the
// environment only. Asks on the process's Qt application object, or on one
// of its own while there is none.
SessionDesktop DetectSessionDesktop(std::chrono::milliseconds bound = kSessionProbeBound);

// What a user of another Wayland session is told once: the tree, --list
// and --grab miss the native windows there.
inline constexpr std::string_view kOtherWaylandNotice =
    "Native Wayland windows are not visible to Vitrine on this desktop: it lists and grabs its X11 (Xwayland) windows "
    "only";

}  // namespace vitrine::kwin
