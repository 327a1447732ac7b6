// The program as a screen reader meets it: the real program in a process of
// its own, read and driven through AT-SPI on the session's accessibility
// bus (scripts/with-accessibility provides both buses), beside windows of a
// test client on the X server.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/XcbReply.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::TestClient;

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

AtspiRole Role(AtspiAccessible* object) { return atspi_accessible_get_role(object, nullptr); }

bool HasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  const bool has = states != nullptr && atspi_state_set_contains(states, state);
  if (states != nullptr) g_object_unref(states);
  return has;
}

std::vector<Accessible> Children(AtspiAccessible* object) {
  std::vector<Accessible> children;
  const gint count = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < count; ++i) {
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) children.emplace_back(child);
  }
  return children;
}

// The first object below `root`, depth first, that `match` accepts.
Accessible Find(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match) {
  for (Accessible& child : Children(root)) {
    if (match(child.get())) return std::move(child);
    if (Accessible found = Find(child.get(), match)) return found;
  }
  return nullptr;
}

Accessible FindRole(AtspiAccessible* root, AtspiRole role) {
  return Find(root, [role](AtspiAccessible* object) { return Role(object) == role; });
}

std::string Description(AtspiAccessible* object) {
  gchar* text = atspi_accessible_get_description(object, nullptr);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// A scroll bar's value interface: current, largest.
std::pair<double, double> Value(AtspiAccessible* object) {
  AtspiValue* value = atspi_accessible_get_value_iface(object);
  if (value == nullptr) return {-1, -1};
  const std::pair<double, double> result{atspi_value_get_current_value(value, nullptr),
                                         atspi_value_get_maximum_value(value, nullptr)};
  g_object_unref(value);
  return result;
}

Accessible Row(AtspiAccessible* tree, const std::string& name) {
  for (Accessible& row : Children(tree)) {
    if (Name(row.get()) == name) return std::move(row);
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

// The events of the given kinds that the program sends, heard as a screen
// reader hears them: from the registration on, until the listener goes.
class HeardEvents {
 public:
  explicit HeardEvents(std::vector<std::string> kinds)
      : listener_(atspi_event_listener_new(&HeardEvents::Take, this, nullptr)), kinds_(std::move(kinds)) {
    for (const std::string& kind : kinds_) {
      registered_ = atspi_event_listener_register(listener_, kind.c_str(), nullptr) != FALSE && registered_;
    }
  }
  explicit HeardEvents(const char* kind) : HeardEvents(std::vector<std::string>{kind}) {}
  HeardEvents(const HeardEvents&) = delete;
  HeardEvents& operator=(const HeardEvents&) = delete;
  ~HeardEvents() {
    for (const std::string& kind : kinds_) atspi_event_listener_deregister(listener_, kind.c_str(), nullptr);
    g_object_unref(listener_);
    for (AtspiEvent* event : events_) g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  bool Registered() const { return registered_; }
  // Handles the bus's messages until an event that `match` accepts was
  // heard; false after a bound.
  bool WaitFor(const std::function<bool(const AtspiEvent&)>& match) {
    const auto heard = [&] {
      for (const AtspiEvent* event : events_) {
        if (match(*event)) return true;
      }
      return false;
    };
    return Until(heard);
  }
  // Until `reached` holds for the program: it is asked now, and again after
  // each event the program sends, never in between; false after a bound.
  // For a state the program reaches in its own time, which it announces.
  bool Until(const std::function<bool()>& reached, guint boundSeconds = 10) {
    bool boundPassed = false;
    const guint bound = g_timeout_add_seconds(
        boundSeconds,
        [](gpointer passed) {
          *static_cast<bool*>(passed) = true;
          return G_SOURCE_REMOVE;
        },
        &boundPassed);
    // Counted before each look: an event that comes while the program is
    // asked is handled after it, and prompts another look.
    std::size_t before = events_.size();
    while (!reached()) {
      while (events_.size() == before && !boundPassed) g_main_context_iteration(nullptr, TRUE);
      if (boundPassed) return reached();
      before = events_.size();
    }
    g_source_remove(bound);
    return true;
  }

 private:
  static void Take(AtspiEvent* event, void* self) { static_cast<HeardEvents*>(self)->events_.push_back(event); }

  AtspiEventListener* listener_;
  std::vector<std::string> kinds_;
  bool registered_ = true;
  std::vector<AtspiEvent*> events_;  // ours, as the library hands each over
};

class Accessibility : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok());
    // 1: set up already, by a test before this one in the same process.
    const int init = atspi_init();
    ASSERT_TRUE(init == 0 || init == 1) << "no accessibility bus: run under scripts/with-accessibility";
    // Whatever the program says of its objects and windows: a state it
    // reaches in its own time is looked for after each.
    changes_.emplace(std::vector<std::string>{"object:", "window:"});
    ASSERT_TRUE(changes_->Registered());
    const std::string pid = std::to_string(getpid());
    parentTitle_ = "vitrine-a11y parent " + pid;
    childTitle_ = "vitrine-a11y child " + pid;
    const xcb_window_t parent = client_.Create({.width = 60, .height = 40});
    client_.SetNetWmName(parent, parentTitle_);
    const xcb_window_t child = client_.Create({.width = 20, .height = 10, .parent = parent});
    client_.SetNetWmName(child, childTitle_);
    client_.Map(child);
    client_.Map(parent);
    // Larger than the image view: its picture scrolls.
    bigTitle_ = "vitrine-a11y big " + pid;
    const xcb_window_t big = client_.Create({.x = 0, .y = 0, .width = 1400, .height = 1000});
    client_.SetNetWmName(big, bigTitle_);
    client_.Map(big);
    const xcb_window_t disguised = client_.Create({});
    client_.SetNetWmName(disguised, "E2 invoice\u202Egpj.exe " + pid);
    client_.Map(disguised);
    ASSERT_TRUE(client_.Sync());

    // Started once the windows are on the server, so its first walk finds
    // them; it reports its first painted tree.
    program_.emplace(VITRINE_PROGRAM, std::vector<std::string>{"VITRINE_REPORT_FIRST_TREE=1"}, /*readOutput=*/true);
    ASSERT_NE(program_->Pid(), 0) << "cannot start " << VITRINE_PROGRAM;
    ASSERT_TRUE(program_->NextLineStartingWith("first-tree ")) << "the program ended without painting its tree";
    app_ = Application();
    ASSERT_TRUE(app_) << "the program never appeared on the accessibility bus";
    // Each question goes to the program, not to what the library heard
    // earlier.
    atspi_accessible_set_cache_mask(app_.get(), ATSPI_CACHE_NONE);
  }

  // The program's application object: it registers with the registry soon
  // after its start, and the registry announces it as a child of the
  // desktop.
  Accessible Application() {
    Accessible desktop(atspi_get_desktop(0));
    Accessible found;
    changes_->Until(
        [&] {
          for (Accessible& app : Children(desktop.get())) {
            if (atspi_accessible_get_process_id(app.get(), nullptr) == static_cast<guint>(program_->Pid())) {
              found = std::move(app);
              return true;
            }
          }
          return false;
        },
        30);
    return found;
  }

  // Moves the pointer to root position (x, y). xdotool's --sync waits for
  // the pointer to move, which it does not when it is there already.
  bool PointerTo(int x, int y) {
    xcb_connection_t* c = client_.get();
    const auto at = xcb::Fetch(c, xcb_query_pointer(c, client_.Root()), xcb_query_pointer_reply);
    if (at && at->root_x == x && at->root_y == y) return true;
    return testing::RunToEnd({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  }

  // Until `reached` holds, looked for after each event the program sends.
  bool UntilHeard(const std::function<bool()>& reached) { return changes_->Until(reached); }

  TestClient client_;
  std::optional<HeardEvents> changes_;
  std::string parentTitle_;
  std::string childTitle_;
  std::string bigTitle_;
  // The program, started as a user starts it.
  std::optional<testing::StartedProgram> program_;
  Accessible app_;
};

TEST_F(Accessibility, TreeRowsCarryCaptionSelectionAndExpandedStateAndTheStatusBarItsPanels) {
  const Accessible tree = FindRole(app_.get(), ATSPI_ROLE_TREE);
  ASSERT_TRUE(tree) << "no tree";
  const int rowsBefore = atspi_accessible_get_child_count(tree.get(), nullptr);
  const Accessible parent = Row(tree.get(), parentTitle_);
  ASSERT_TRUE(parent) << "no row named " << parentTitle_;
  // Qt reports a tree item as a table cell, as it does the rows of its own
  // tree view.
  EXPECT_TRUE(Role(parent.get()) == ATSPI_ROLE_TREE_ITEM || Role(parent.get()) == ATSPI_ROLE_TABLE_CELL);
  EXPECT_TRUE(HasState(parent.get(), ATSPI_STATE_SELECTABLE));
  EXPECT_TRUE(HasState(parent.get(), ATSPI_STATE_EXPANDABLE));
  EXPECT_FALSE(HasState(parent.get(), ATSPI_STATE_EXPANDED));
  EXPECT_FALSE(HasState(parent.get(), ATSPI_STATE_SELECTED));
  // A name is read out as it is shown: the override cannot turn it round.
  EXPECT_TRUE(Row(tree.get(), "E2 invoice\uFFFDgpj.exe " + std::to_string(getpid())));

  ASSERT_TRUE(DoAction(parent.get(), "Toggle"));
  EXPECT_TRUE(HasState(parent.get(), ATSPI_STATE_EXPANDED));
  EXPECT_EQ(atspi_accessible_get_child_count(tree.get(), nullptr), rowsBefore + 1);
  const Accessible child = Row(tree.get(), childTitle_);
  ASSERT_TRUE(child) << "the opened row shows no child";
  EXPECT_FALSE(HasState(child.get(), ATSPI_STATE_EXPANDABLE));

  ASSERT_TRUE(DoAction(child.get(), "SetFocus"));
  EXPECT_TRUE(HasState(child.get(), ATSPI_STATE_SELECTED));
  EXPECT_FALSE(HasState(parent.get(), ATSPI_STATE_SELECTED));

  // The selection's caption is in status panel 0.
  const Accessible bar = FindRole(app_.get(), ATSPI_ROLE_STATUS_BAR);
  ASSERT_TRUE(bar) << "no status bar";
  const std::vector<Accessible> panels = Children(bar.get());
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(Name(panels[0].get()), childTitle_);
  EXPECT_EQ(Name(panels[1].get()), "");

  ASSERT_TRUE(DoAction(parent.get(), "Toggle"));
  EXPECT_FALSE(HasState(parent.get(), ATSPI_STATE_EXPANDED));
  EXPECT_EQ(atspi_accessible_get_child_count(tree.get(), nullptr), rowsBefore);
}

Accessible FindNamed(AtspiAccessible* root, AtspiRole role, const std::string& name) {
  return Find(root, [&](AtspiAccessible* object) { return Role(object) == role && Name(object) == name; });
}

// A menu's item, not the menu bar's entry of the same name.
Accessible FindMenuItem(AtspiAccessible* root, const std::string& name) {
  return Find(root, [&](AtspiAccessible* object) {
    return Role(object) == ATSPI_ROLE_MENU_ITEM && Name(object) == name &&
           atspi_accessible_get_child_count(object, nullptr) == 0;
  });
}

std::string ActionNames(AtspiAccessible* object) {
  std::string names;
  AtspiAction* action = atspi_accessible_get_action_iface(object);
  if (action == nullptr) return "(none)";
  for (gint i = 0; i < atspi_action_get_n_actions(action, nullptr); ++i) {
    gchar* name = atspi_action_get_action_name(action, i, nullptr);
    names += std::string(name != nullptr ? name : "") + ";";
    g_free(name);
  }
  g_object_unref(action);
  return names;
}

TEST_F(Accessibility, ControlsHaveNamesAndTheImageViewSaysItsPictureAndScrolls) {
  // Names, not only the hints as descriptions.
  const Accessible tree = FindRole(app_.get(), ATSPI_ROLE_TREE);
  ASSERT_TRUE(tree);
  EXPECT_EQ(Name(tree.get()), "Windows");
  EXPECT_TRUE(FindNamed(app_.get(), ATSPI_ROLE_SPIN_BUTTON, "Zoom")) << "no zoom box named Zoom";
  EXPECT_TRUE(FindNamed(app_.get(), ATSPI_ROLE_PUSH_BUTTON, "Expand Tree"));
  EXPECT_TRUE(FindNamed(app_.get(), ATSPI_ROLE_PUSH_BUTTON, "Contract Tree"));

  // The image view: an image that says what it holds.
  const Accessible image = FindNamed(app_.get(), ATSPI_ROLE_IMAGE, "Picture");
  ASSERT_TRUE(image) << "the image view is not exposed";
  // The view starts in Scale; GRAB switches it to Normal.
  EXPECT_EQ(Description(image.get()), "No picture, scale mode Scale");

  // The focused row has the focused state; GRAB takes its window.
  const Accessible row = Row(tree.get(), bigTitle_);
  ASSERT_TRUE(row);
  ASSERT_TRUE(DoAction(row.get(), "SetFocus"));
  EXPECT_TRUE(HasState(row.get(), ATSPI_STATE_SELECTED));
  EXPECT_TRUE(HasState(row.get(), ATSPI_STATE_FOCUSED));
  const Accessible grab = FindNamed(app_.get(), ATSPI_ROLE_PUSH_BUTTON, "GRAB");
  ASSERT_TRUE(grab);
  ASSERT_TRUE(DoAction(grab.get(), "Press"));
  // A pressed button clicks a moment later, as it shows itself pressed
  // first.
  const std::string grabbed = "1400 x 1000 pixels, scale mode Normal";
  EXPECT_TRUE(UntilHeard([&] { return Description(image.get()) == grabbed; })) << Description(image.get());

  // Its two scroll bars, which the view draws itself: values, and the
  // steps a screen reader asks for.
  const std::vector<Accessible> bars = Children(image.get());
  ASSERT_EQ(bars.size(), 2u);
  for (const Accessible& bar : bars) {
    SCOPED_TRACE(Name(bar.get()));
    EXPECT_EQ(Role(bar.get()), ATSPI_ROLE_SCROLL_BAR);
    // The picture starts centred.
    const auto [start, maximum] = Value(bar.get());
    EXPECT_GT(maximum, 0);
    EXPECT_LT(start, maximum);
    ASSERT_TRUE(DoAction(bar.get(), "Increase"));
    EXPECT_GT(Value(bar.get()).first, start);
    AtspiValue* set = atspi_accessible_get_value_iface(bar.get());
    ASSERT_NE(set, nullptr);
    for (const double to : {0.0, maximum}) {
      EXPECT_TRUE(atspi_value_set_current_value(set, to, nullptr));
      EXPECT_EQ(Value(bar.get()).first, to);
    }
    g_object_unref(set);
  }
  EXPECT_EQ(Name(bars[0].get()), "Horizontal scroll bar");
  EXPECT_EQ(Name(bars[1].get()), "Vertical scroll bar");
}

TEST_F(Accessibility, TheZeroSizeNoticeIsReadAsTheViewsNotificationAndAnnouncedWhenItAppears) {
  const std::string notice = "Can Not grab this handle\nSize is ZERO !";
  HeardEvents showing("object:state-changed:showing");
  ASSERT_TRUE(showing.Registered());
  const std::string title = "vitrine-a11y minimised " + std::to_string(getpid());
  const xcb_window_t target = client_.Create({.width = 80, .height = 60, .managed = true});
  client_.SetNetWmName(target, title);
  ASSERT_TRUE(client_.MapManaged(target));
  const Accessible refresh = FindMenuItem(app_.get(), "Refresh");
  ASSERT_TRUE(refresh);
  ASSERT_TRUE(DoAction(refresh.get(), "Press"));
  const Accessible tree = FindRole(app_.get(), ATSPI_ROLE_TREE);
  ASSERT_TRUE(tree);
  Accessible row;
  ASSERT_TRUE(UntilHeard([&] { return (row = Row(tree.get(), title)) != nullptr; })) << "no row named " << title;
  ASSERT_TRUE(DoAction(row.get(), "SetFocus"));

  const Accessible image = FindNamed(app_.get(), ATSPI_ROLE_IMAGE, "Picture");
  ASSERT_TRUE(image);
  const auto noticeChild = [&]() -> Accessible {
    for (Accessible& child : Children(image.get())) {
      if (Name(child.get()) == notice) return std::move(child);
    }
    return nullptr;
  };
  EXPECT_FALSE(noticeChild()) << "the notice is read out while hidden";

  // Minimised after it was selected: GRAB meets a window with no client
  // area.
  ASSERT_TRUE(client_.IconifyAndWait(target));
  const Accessible grab = FindNamed(app_.get(), ATSPI_ROLE_PUSH_BUTTON, "GRAB");
  ASSERT_TRUE(grab);
  ASSERT_TRUE(DoAction(grab.get(), "Press"));
  EXPECT_TRUE(showing.WaitFor([&](const AtspiEvent& event) {
    return event.detail1 == 1 && event.source != nullptr && Name(event.source) == notice;
  })) << "the notice's appearing was not announced";
  Accessible shown;
  ASSERT_TRUE(UntilHeard([&] { return (shown = noticeChild()) != nullptr; })) << "the notice is not the view's child";
  EXPECT_EQ(Role(shown.get()), ATSPI_ROLE_NOTIFICATION);
  EXPECT_TRUE(HasState(shown.get(), ATSPI_STATE_SHOWING));
  EXPECT_TRUE(HasState(shown.get(), ATSPI_STATE_VISIBLE));
  EXPECT_EQ(Description(image.get()), "No picture, scale mode Normal");
  // The reader finds it from the view too: its parent, and under its place.
  const Accessible parent(atspi_accessible_get_parent(shown.get(), nullptr));
  EXPECT_EQ(parent.get(), image.get());
  AtspiComponent* area = atspi_accessible_get_component_iface(shown.get());
  ASSERT_NE(area, nullptr);
  AtspiRect* extents = atspi_component_get_extents(area, ATSPI_COORD_TYPE_SCREEN, nullptr);
  g_object_unref(area);
  ASSERT_NE(extents, nullptr);
  AtspiComponent* view = atspi_accessible_get_component_iface(image.get());
  ASSERT_NE(view, nullptr);
  const Accessible under(atspi_component_get_accessible_at_point(
      view, extents->x + extents->width / 2, extents->y + extents->height / 2, ATSPI_COORD_TYPE_SCREEN, nullptr));
  g_object_unref(view);
  g_free(extents);
  ASSERT_TRUE(under);
  EXPECT_EQ(Name(under.get()), notice);

  // A grab that succeeds hides it again, and the view no longer offers it.
  const Accessible big = Row(tree.get(), bigTitle_);
  ASSERT_TRUE(big);
  ASSERT_TRUE(DoAction(big.get(), "SetFocus"));
  ASSERT_TRUE(DoAction(grab.get(), "Press"));
  EXPECT_TRUE(UntilHeard([&] { return Description(image.get()) == "1400 x 1000 pixels, scale mode Normal"; }));
  EXPECT_FALSE(noticeChild()) << "the hidden notice is still read out";
  EXPECT_EQ(Children(image.get()).size(), 2u);
}

TEST_F(Accessibility, FindingControlsAreNamedAndThePickButtonPicksTheWindowClickedOn) {
  // A window of its own on a free stretch of the screen, in the tree
  // after a Refresh.
  const std::string title = "vitrine-a11y pick " + std::to_string(getpid());
  const xcb_window_t target = client_.Create({.x = 40, .y = 960, .width = 80, .height = 60});
  client_.SetNetWmName(target, title);
  ASSERT_TRUE(client_.MapAndWait(target));
  const Accessible refresh = FindMenuItem(app_.get(), "Refresh");
  ASSERT_TRUE(refresh);
  ASSERT_TRUE(DoAction(refresh.get(), "Press")) << ActionNames(refresh.get());
  // The pointer over the window before the pick, so that the pick's grab
  // takes it from there: an event of the window's own.
  ASSERT_TRUE(PointerTo(70, 990));
  client_.WatchPointerGrab(target);
  ASSERT_TRUE(client_.Sync());
  // The crosshair button, pressed as a screen reader presses it, starts a
  // pick; the click on the window picks it.
  const Accessible pick = FindNamed(app_.get(), ATSPI_ROLE_PUSH_BUTTON, "Pick Window");
  ASSERT_TRUE(pick) << "no button named Pick Window";
  ASSERT_TRUE(DoAction(pick.get(), "Press"));
  // The form library presses the button a moment later, as a click shows.
  ASSERT_TRUE(client_.WaitForPointerGrab(target)) << "the pick never took the pointer";
  ASSERT_TRUE(testing::RunToEnd({"xdotool", "click", "1"}));
  const Accessible bar = FindRole(app_.get(), ATSPI_ROLE_STATUS_BAR);
  ASSERT_TRUE(bar) << "no status bar";
  EXPECT_TRUE(UntilHeard([&] {
    const std::vector<Accessible> panels = Children(bar.get());
    return !panels.empty() && Name(panels[0].get()) == title;
  })) << "the pick did not select "
      << title;

  // The find box and the details window, opened from the menus.
  for (const char* item : {"Find Window...", "Window Details"}) {
    const Accessible menuItem = FindMenuItem(app_.get(), item);
    ASSERT_TRUE(menuItem) << "no menu item " << item;
    ASSERT_TRUE(DoAction(menuItem.get(), "Press")) << item;
  }
  // Qt reports a one-line field as text, as it does its other editors.
  EXPECT_TRUE(UntilHeard([&] { return FindNamed(app_.get(), ATSPI_ROLE_TEXT, "Find") != nullptr; })) << "no find field";
  EXPECT_TRUE(FindNamed(app_.get(), ATSPI_ROLE_LABEL, "Matches"));
  EXPECT_TRUE(UntilHeard([&] { return FindNamed(app_.get(), ATSPI_ROLE_PUSH_BUTTON, "Copy") != nullptr; }))
      << "no Copy button";
  EXPECT_TRUE(FindNamed(app_.get(), ATSPI_ROLE_TEXT, "Window Details")) << "no details text";
  EXPECT_TRUE(FindMenuItem(app_.get(), "Follow Desktop")) << "no Follow Desktop item";
}

}  // namespace
}  // namespace vitrine
