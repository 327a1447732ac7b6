#include "platform/kwin/WaylandSession.h"

#include <cstdlib>

namespace vitrine::kwin {

SessionDesktop ChooseSessionDesktop(std::string_view waylandDisplay, std::string_view sessionType,
                                    const std::function<bool()>& kwinOnSessionBus) {
  if (waylandDisplay.empty()) {
    // A Wayland session whose compositor this process is not told of: only
    // the X display is known, and the session's own windows are missing
    // from it. The bus is not asked without a Wayland display.
    return sessionType == "wayland" ? SessionDesktop::OtherWayland : SessionDesktop::X11;
  }
  // An X11 session with a Wayland display in it (a nested compositor, a
  // name left over): the X display is the desktop, and KWin on the bus is
  // the X11 session's window manager.
  if (sessionType == "x11") return SessionDesktop::X11;
  return kwinOnSessionBus() ? SessionDesktop::KWinWayland : SessionDesktop::OtherWayland;
}

namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

SessionDesktop SessionDesktopOfEnvironment(const std::function<bool()>& kwinOnSessionBus) {
  return ChooseSessionDesktop(Environment("WAYLAND_DISPLAY"), Environment("XDG_SESSION_TYPE"), kwinOnSessionBus);
}

}  // namespace vitrine::kwin
