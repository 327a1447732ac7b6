#pragma once

// Which desktop the program runs on: an X11 session, a Plasma Wayland
// session (KWin tells of every window over the session bus), or another
// Wayland session, where the program sees only the windows of Xwayland.

#include <chrono>
#include <functional>
#include <string>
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

// The longest the start waits for the session bus's word on KWin. It comes
// in a few milliseconds; a bus that gives none in this time (a stopped
// daemon) is taken for one without KWin.
inline constexpr std::chrono::milliseconds kSessionProbeBound{1000};

// The program that asks the session bus, beside the program's modules: it
// prints "1" when KWin is on the bus, "0" when not.
inline constexpr const char* kSessionProbeProgram = "vitrine-session-probe";

// Whether org.kde.KWin has an owner on the session bus
// (DBUS_SESSION_BUS_ADDRESS), asked by the probe program `probe` (an
// absolute path) in a process of its own: the D-Bus library can wait
// without end for a bus that does not answer, and this waits at most
// `bound`. False when the probe cannot run or gives no answer in time.
// Some 3 ms with a bus.
bool AskKWinOnSessionBus(const std::string& probe, std::chrono::milliseconds bound = kSessionProbeBound);
// The same with the probe program of this installation (or build tree).
bool AskKWinOnSessionBus(std::chrono::milliseconds bound = kSessionProbeBound);

// SessionDesktopOfEnvironment, asking AskKWinOnSessionBus where it must;
// outside a Wayland session it reads the environment only.
SessionDesktop DetectSessionDesktop(std::chrono::milliseconds bound = kSessionProbeBound);

// The probe program's question, asked in this process on its Qt
// application object: it waits as long as the D-Bus library does to
// connect, then at most `bound` for the answer.
bool KWinOnSessionBus(std::chrono::milliseconds bound);

// What a user of another Wayland session is told once: the tree, --list
// and --grab miss the native windows there.
inline constexpr std::string_view kOtherWaylandNotice =
    "Native Wayland windows are not visible to Vitrine on this desktop: it lists and grabs its X11 (Xwayland) windows "
    "only";

}  // namespace vitrine::kwin
