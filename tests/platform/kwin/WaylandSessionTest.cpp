// The desktop chosen at start from the session's environment, and when the
// session bus is asked about KWin.

#include "platform/kwin/WaylandSession.h"

#include <gtest/gtest.h>

namespace vitrine::kwin {
namespace {

enum class Bus { NotAsked, NoKWin, KWin };

struct ChoiceCase {
  const char* name;
  const char* waylandDisplay;
  const char* sessionType;
  Bus bus;  // what the bus says, or that it must not be asked
  SessionDesktop desktop;
};

TEST(WaylandSession, ChoosesTheDesktopAndAsksTheBusOnlyInAWaylandSession) {
  using D = SessionDesktop;
  const ChoiceCase cases[] = {
      {"nothing set", "", "", Bus::NotAsked, D::X11},
      {"an X11 session", "", "x11", Bus::NotAsked, D::X11},
      {"a console login", "", "tty", Bus::NotAsked, D::X11},
      {"Plasma on X11 with a nested compositor", "wayland-1", "x11", Bus::NotAsked, D::X11},
      {"a Wayland session without its display name", "", "wayland", Bus::NotAsked, D::OtherWayland},
      {"Plasma Wayland", "wayland-0", "wayland", Bus::KWin, D::KWinWayland},
      {"GNOME or wlroots", "wayland-0", "wayland", Bus::NoKWin, D::OtherWayland},
      {"KWin started by hand", "wayland-vitrine", "", Bus::KWin, D::KWinWayland},
      {"a compositor started by hand", "wayland-0", "", Bus::NoKWin, D::OtherWayland},
      {"a compositor started from a console", "wayland-1", "tty", Bus::NoKWin, D::OtherWayland},
      {"KWin started from a console", "wayland-0", "tty", Bus::KWin, D::KWinWayland},
      {"a display named by its path", "/run/user/1000/wayland-0", "wayland", Bus::KWin, D::KWinWayland},
      {"a session type in capitals is not x11's", "wayland-0", "X11", Bus::NoKWin, D::OtherWayland},
  };
  for (const ChoiceCase& c : cases) {
    int asked = 0;
    const SessionDesktop desktop = ChooseSessionDesktop(c.waylandDisplay, c.sessionType, [&] {
      ++asked;
      return c.bus == Bus::KWin;
    });
    EXPECT_EQ(desktop, c.desktop) << c.name;
    EXPECT_EQ(asked, c.bus == Bus::NotAsked ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace vitrine::kwin
