// The program on a Wayland desktop whose compositor is not KWin
// (scripts/with-weston: Weston's headless session with Xwayland, its
// session bus without KWin; scripts/with-accessibility inside it): it lists
// and grabs the Xwayland windows as on X11, and says once, on standard
// error and at start in its status bar, that the native Wayland windows
// are out of its sight.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "platform/base/Bitmap32.h"
#include "platform/kwin/WaylandSession.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::Pattern;
using testing::TestClient;

const std::string kNotice(kwin::kOtherWaylandNotice);

Bitmap32 Opaque(Bitmap32 picture) {
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] |= 0xFF000000u;
  return picture;
}

// One variable of this process's environment set or removed for a scope,
// and put back after it.
class EnvironmentChange {
 public:
  EnvironmentChange(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  EnvironmentChange(const EnvironmentChange&) = delete;
  EnvironmentChange& operator=(const EnvironmentChange&) = delete;
  ~EnvironmentChange() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

std::string Name(AtspiAccessible* object) {
  gchar* name = atspi_accessible_get_name(object, nullptr);
  std::string result = name != nullptr ? name : "";
  g_free(name);
  return result;
}

std::vector<Accessible> Children(AtspiAccessible* object) {
  std::vector<Accessible> children;
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) children.emplace_back(child);
  }
  return children;
}

// The first object below `root`, depth first, that has `role` (and `name`
// when given).
Accessible Find(AtspiAccessible* root, AtspiRole role, const char* name = nullptr) {
  for (Accessible& child : Children(root)) {
    if (atspi_accessible_get_role(child.get(), nullptr) == role && (name == nullptr || Name(child.get()) == name)) {
      return std::move(child);
    }
    if (Accessible found = Find(child.get(), role, name)) return found;
  }
  return nullptr;
}

// Carries out the object's action of that name, as a screen reader's
// command does; false when it offers none.
bool DoAction(AtspiAccessible* object, const char* name) {
  AtspiAction* action = atspi_accessible_get_action_iface(object);
  if (action == nullptr) return false;
  bool done = false;
  const gint count = atspi_action_get_n_actions(action, nullptr);
  for (gint i = 0; i < count && !done; ++i) {
    gchar* actionName = atspi_action_get_action_name(action, i, nullptr);
    if (actionName != nullptr && std::strcmp(actionName, name) == 0) {
      done = atspi_action_do_action(action, i, nullptr) != FALSE;
    }
    g_free(actionName);
  }
  g_object_unref(action);
  return done;
}

class OtherWaylandDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok());
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run under scripts/with-weston";
    title_ = "vitrine-other-wayland " + std::to_string(getpid());
    window_ = client_.Create({.x = 40, .y = 40, .width = 90, .height = 70});
    client_.SetNetWmName(window_, title_);
    ASSERT_TRUE(client_.MapAndWait(window_));
    picture_ = Pattern(90, 70, 5);
    client_.Draw(window_, picture_);
  }

  // Runs the program with `words` to its end, redrawing the test's window
  // whenever it is exposed meanwhile.
  testing::CapturedRun Run(std::vector<std::string> words) {
    xcb_connection_t* c = client_.get();
    xcb_flush(c);
    return testing::RunCapturing(VITRINE_PROGRAM, std::move(words), xcb_get_file_descriptor(c), [&] {
      while (const xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7F) == XCB_EXPOSE &&
            reinterpret_cast<const xcb_expose_event_t*>(event.get())->count == 0) {
          client_.Draw(window_, picture_);
        }
      }
    });
  }

  TestClient client_;
  std::string title_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  Bitmap32 picture_;
  testing::ScratchFolder folder_;
};

struct SessionCase {
  const char* name;
  bool waylandDisplay;  // false: WAYLAND_DISPLAY removed
  const char* sessionType;
  bool notice;
};

TEST_F(OtherWaylandDesktop, ListAndGrabSayOnceThatNativeWindowsAreNotSeenAndWorkAsOnX11) {
  const SessionCase sessions[] = {
      {"the Wayland session", true, "wayland", true},
      {"the same X display in an X11 session", false, "x11", false},
  };
  for (const SessionCase& session : sessions) {
    SCOPED_TRACE(session.name);
    std::optional<EnvironmentChange> display;
    if (!session.waylandDisplay) display.emplace("WAYLAND_DISPLAY", nullptr);
    const EnvironmentChange type("XDG_SESSION_TYPE", session.sessionType);
    const std::string said = session.notice ? "vitrine: " + kNotice + "\n" : "";

    const testing::CapturedRun list = Run({"--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find(title_), std::string::npos) << list.out;
    EXPECT_EQ(list.err, said);

    const std::string path = folder_ / "grab.png";
    const testing::CapturedRun grab = Run({"--grab", "0x" + HandleHex(window_), "--output", path});
    EXPECT_EQ(grab.status, 0) << grab.err;
    EXPECT_EQ(grab.err, said);
    EXPECT_EQ(testing::DecodedByImageMagick(path).pixels, Opaque(picture_));
  }
}

TEST_F(OtherWaylandDesktop, StatusBarSaysSoAtStartUntilTheFirstSelection) {
  const int init = atspi_init();
  ASSERT_TRUE(init == 0 || init == 1) << "no accessibility bus: run under scripts/with-accessibility";
  // Whatever the program says of its objects and windows: its registration
  // is looked for after each.
  std::vector<AtspiEvent*> heard;
  AtspiEventListener* listener = atspi_event_listener_new(
      [](AtspiEvent* event, void* into) { static_cast<std::vector<AtspiEvent*>*>(into)->push_back(event); }, &heard,
      nullptr);
  for (const char* kind : {"object:", "window:"}) ASSERT_TRUE(atspi_event_listener_register(listener, kind, nullptr));

  testing::StartedProgram program(VITRINE_PROGRAM, {"VITRINE_REPORT_FIRST_TREE=1"}, /*readOutput=*/true);
  ASSERT_NE(program.Pid(), 0);
  ASSERT_TRUE(program.NextLineStartingWith("first-tree ")) << "the program ended without painting its tree";

  // Its application object, once the registry has announced it.
  const Accessible desktop(atspi_get_desktop(0));
  Accessible app;
  bool boundPassed = false;
  const guint bound = g_timeout_add_seconds(
      30,
      [](gpointer passed) {
        *static_cast<bool*>(passed) = true;
        return G_SOURCE_REMOVE;
      },
      &boundPassed);
  for (;;) {
    for (Accessible& candidate : Children(desktop.get())) {
      if (atspi_accessible_get_process_id(candidate.get(), nullptr) == static_cast<guint>(program.Pid())) {
        app = std::move(candidate);
      }
    }
    if (app || boundPassed) break;
    const std::size_t before = heard.size();
    while (heard.size() == before && !boundPassed) g_main_context_iteration(nullptr, TRUE);
  }
  if (!boundPassed) g_source_remove(bound);
  for (const char* kind : {"object:", "window:"}) atspi_event_listener_deregister(listener, kind, nullptr);
  g_object_unref(listener);
  for (AtspiEvent* event : heard) g_boxed_free(ATSPI_TYPE_EVENT, event);
  ASSERT_TRUE(app) << "the program never appeared on the accessibility bus";
  atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);

  const Accessible bar = Find(app.get(), ATSPI_ROLE_STATUS_BAR);
  ASSERT_TRUE(bar) << "no status bar";
  std::vector<Accessible> panels = Children(bar.get());
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(Name(panels[0].get()), kNotice);
  EXPECT_EQ(Name(panels[1].get()), "");

  // The tree lists the Xwayland window; its selection writes its caption
  // in place of the notice.
  const Accessible tree = Find(app.get(), ATSPI_ROLE_TREE);
  ASSERT_TRUE(tree) << "no tree";
  Accessible row;
  for (Accessible& candidate : Children(tree.get())) {
    if (Name(candidate.get()) == title_) row = std::move(candidate);
  }
  ASSERT_TRUE(row) << "no row named " << title_;
  ASSERT_TRUE(DoAction(row.get(), "SetFocus"));
  panels = Children(bar.get());
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(Name(panels[0].get()), title_);
}

}  // namespace
}  // namespace vitrine
