#include "platform/kwin/WaylandSession.h"

#include <QCoreApplication>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/kwin/KWinSession.h"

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

SessionDesktop DetectSessionDesktop(std::chrono::milliseconds bound) {
  return ChooseSessionDesktop(Environment("WAYLAND_DISPLAY"), Environment("XDG_SESSION_TYPE"), [bound] {
    // The bus connection's thread runs an event loop, which needs the
    // application object: where there is none yet (the command line, the
    // start before the main window's), the probe holds one meanwhile. It
    // would leave the process in the environment's locale, which the
    // command line does not use: the locale is put back.
    static int argc = 1;
    static char name[] = "vitrine";
    static char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> own;
    std::string locale;
    if (QCoreApplication::instance() == nullptr) {
      locale = std::setlocale(LC_ALL, nullptr);
      own.emplace(argc, argv);
    }
    bool kwin = false;
    {
      const std::unique_ptr<KWinSession> session = KWinSession::Connect();
      kwin = session && session->HasKWin(bound);
    }
    if (own) {
      own.reset();
      std::setlocale(LC_ALL, locale.c_str());
    }
    return kwin;
  });
}

}  // namespace vitrine::kwin
