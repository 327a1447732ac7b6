// The real program, started as a person starts it, with each command of the
// windows around the main one pressed once through the X server: pointer
// clicks on the menus and buttons, keys in the menus and dialogs. Where the
// controls are is read from a twin of the main window made in this process
// with the same code, fonts and screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/ClipboardManager.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Patterns.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WindowsFixture.h"

namespace vitrine {
namespace {

constexpr int kWaitMs = 15000;

class ProgramCommandsTest : public testing::WindowsFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowsFixture::SetUp());
    // The twin has shown where its controls are; it makes way for the
    // program.
    twin_ = form_.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(twin_));
    form_->hide();
    // What the program's windows do is seen in the events of the root:
    // its children (the frames, the menus, the tips) mapped, unmapped and
    // moved, and the window manager's lists and active window changed.
    watch_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(watch_), 0);
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(watch_, client_.Screen().root, XCB_CW_EVENT_MASK, &events);
    Drain();
    ASSERT_NO_FATAL_FAILURE(Start(VITRINE_PROGRAM, std::filesystem::current_path()));
  }

  // Starts `program` in the folder `current` and waits until it is ready:
  // it says when it has painted its first tree, and the window manager has
  // made its main window active.
  void Start(const std::string& program, const std::filesystem::path& current) {
    program_.reset();
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(current);
    program_ = std::make_unique<testing::StartedProgram>(
        program, std::vector<std::string>{"VITRINE_REPORT_FIRST_TREE=1"}, /*readOutput=*/true);
    std::filesystem::current_path(saved);
    ASSERT_NE(program_->Pid(), 0) << "cannot start " << program;
    ASSERT_TRUE(program_->NextLineStartingWith("first-tree ")) << "the program ended without painting its tree";
    main_ = Find("Choose a window from");
    ASSERT_NE(main_, 0u);
    ASSERT_TRUE(Until([&] { return ActiveWindow() == main_; }, "the program active"));
  }

  // Save File > Exit, and the program's end.
  void Exit() {
    Choose(twin_->SaveBMP1, ItemIndex(twin_->SaveBMP1, twin_->Exit1));
    int status = -1;
    ASSERT_TRUE(program_->WaitForEnd(status, kWaitMs)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  void TearDown() override {
    program_.reset();
    if (watch_ != nullptr) xcb_disconnect(watch_);
    WindowsFixture::TearDown();
  }

  // Forgets the root's events so far (after a round trip, so none is on
  // its way).
  void Drain() {
    xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(watch_, xcb_get_input_focus(watch_), nullptr));
    while (xcb::Owned<xcb_generic_event_t>(xcb_poll_for_event(watch_))) {
    }
  }
  // True at once when `holds`, otherwise at the first event of the root
  // (or of a window watched with Watch) after which it does.
  bool Until(const std::function<bool()>& holds, const char* what) {
    return holds() || testing::WaitForEvent(
                          watch_, [&](const xcb_generic_event_t&) { return holds(); }, what);
  }
  // The window's own property changes count for Until too.
  void Watch(xcb_window_t window) {
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(watch_, window, XCB_CW_EVENT_MASK, &events);
    Drain();
  }
  // Changes of the clipboard's owner (or another selection's) count for
  // Until too (XFixes).
  void WatchClipboard(const char* selection = "CLIPBOARD") {
    xcb::Owned<xcb_xfixes_query_version_reply_t>(
        xcb_xfixes_query_version_reply(watch_, xcb_xfixes_query_version(watch_, 5, 0), nullptr));
    xcb_xfixes_select_selection_input(watch_, client_.Screen().root, client_.Atom(selection),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    Drain();
  }
  xcb_window_t SelectionOwner(const char* selection) {
    xcb::Owned<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        client_.get(), xcb_get_selection_owner(client_.get(), client_.Atom(selection)), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  }
  // Waits for a menu of the program's to be mapped, after a Drain before
  // what opens it: a window of its own the window manager leaves alone that
  // is no tip.
  bool MenuShown() {
    const xcb_atom_t tip = client_.Atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    return testing::WaitForEvent(
        watch_,
        [&](const xcb_generic_event_t& e) {
          if ((e.response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
          const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(e);
          const auto type = Property(map.window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
          return map.override_redirect != 0 && std::find(type.begin(), type.end(), tip) == type.end();
        },
        "a menu shown");
  }

  // The program's managed window whose title starts with `title`, 0 when
  // it has none shown.
  xcb_window_t Find(const std::string& title) {
    for (const xcb_window_t w : Property(client_.Screen().root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
      const auto pid = Property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (pid.empty() || static_cast<pid_t>(pid[0]) != program_->Pid()) continue;
      if (TextProperty(w, "_NET_WM_NAME").rfind(title, 0) == 0 && Viewable(w)) return w;
    }
    return 0;
  }

  bool Viewable(xcb_window_t window) {
    xcb::Owned<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(client_.get(), xcb_get_window_attributes(client_.get(), window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // A shown tip window of the program (the balloon), 0 when none is.
  xcb_window_t ShownTip() {
    xcb::Owned<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(client_.get(), xcb_query_tree(client_.get(), client_.Screen().root), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      const auto pid = Property(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (pid.empty() || static_cast<pid_t>(pid[0]) != program_->Pid() || !Viewable(children[i])) continue;
      const auto type = Property(children[i], "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
      if (!type.empty() && type[0] == client_.Atom("_NET_WM_WINDOW_TYPE_TOOLTIP")) return children[i];
    }
    return 0;
  }

  // Where a point of the twin's client area is on the program's window.
  QPoint OnProgram(const QWidget& control, QPoint local) { return ServerPosition(main_) + control.mapTo(twin_, local); }
  // Opens a menu of the menu bar with the pointer and chooses its item
  // `index` (0-based, separators not counted) with the keys.
  void Choose(QMenu* menu, int index) {
    const QRect title = twin_->MainMenu1->actionGeometry(menu->menuAction());
    Drain();
    ASSERT_TRUE(ClickAt(OnProgram(*twin_->MainMenu1, title.center())));
    ChooseInOpenMenu(index);
  }
  // The item's place among the menu's items, as the Down key counts them.
  static int ItemIndex(QMenu* menu, QAction* item) {
    int index = 0;
    for (QAction* action : menu->actions()) {
      if (action == item) return index;
      if (!action->isSeparator()) ++index;
    }
    return -1;
  }
  // Once the menu is shown: the keys go to it in order, with no pause.
  void ChooseInOpenMenu(int index) {
    ASSERT_TRUE(MenuShown());
    std::vector<std::string> keys{"key", "--delay", "0"};
    for (int i = 0; i <= index; ++i) keys.push_back("Down");
    keys.push_back("Return");
    ASSERT_TRUE(Xdo(keys));
  }
  bool MainActiveAgain() {
    return Until([&] { return ActiveWindow() == main_; }, "the program active again");
  }

  // WM_TRANSIENT_FOR naming the main window.
  std::vector<std::uint32_t> Owner() const { return {main_}; }

  TChooseForm* twin_ = nullptr;
  std::unique_ptr<testing::StartedProgram> program_;
  xcb_connection_t* watch_ = nullptr;
  xcb_window_t main_ = 0;
};

TEST_F(ProgramCommandsTest, EachCommandOfTheWindowsAroundTheMainOneOnTheRealProgram) {
  // View > Floating Image: the preview, above, never focused.
  Choose(twin_->View1, 0);
  xcb_window_t preview = 0;
  ASSERT_TRUE(Until([&] { return (preview = Find("Picture Floating")) != 0; }, "the preview shown"));
  Watch(preview);
  ASSERT_TRUE(Until([&] { return Above(preview) && !OffersTakeFocus(preview); }, "the preview above, unfocused"));
  EXPECT_FALSE(InputHint(preview));
  EXPECT_EQ(ActiveWindow(), main_);

  // A quick drag by its strip moves it by the pointer's travel; a click on
  // its picture leaves the main window active.
  const QPoint start = ServerPosition(preview);
  const QPoint press = start + QPoint(30, 6);
  ASSERT_TRUE(PointerTo(press));
  std::vector<std::string> drag{"mousedown", "1"};
  for (const QPoint step : {QPoint(60, 40), QPoint(200, 150), QPoint(150, 120)}) {
    drag.insert(drag.end(), {"mousemove", std::to_string(press.x() + step.x()), std::to_string(press.y() + step.y())});
  }
  drag.insert(drag.end(), {"mouseup", "1"});
  ASSERT_TRUE(Xdo(drag));
  ASSERT_TRUE(Until([&] { return ServerPosition(preview) == start + QPoint(150, 120); }, "the preview moved"))
      << ServerPosition(preview).x() << "," << ServerPosition(preview).y();
  ASSERT_TRUE(ClickAt(ServerPosition(preview) + QPoint(100, 100)));
  EXPECT_EQ(ActiveWindow(), main_);

  // The pop-up menu's Floating Image hides it.
  Drain();
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, twin_->TreeView1->rect().center()), 3));
  ChooseInOpenMenu(2);
  ASSERT_TRUE(Until([&] { return !Viewable(preview); }, "the preview hidden"));

  // Viewer button, then Utils > Picture Viewer: the modal viewer, closed by
  // its title bar's close (the window manager's Alt+F4).
  for (int way = 0; way < 2; ++way) {
    if (way == 0) {
      ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn3, twin_->cyBitBtn3->rect().center())));
    } else {
      Choose(twin_->Utils1, 3);
    }
    xcb_window_t viewer = 0;
    ASSERT_TRUE(Until([&] { return (viewer = Find("ViewerForm")) != 0 && ActiveWindow() == viewer; }, "the viewer"))
        << way;
    // Kept above the main window by the window manager, as the About box.
    Watch(viewer);
    EXPECT_TRUE(Until([&] { return Property(viewer, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW) == Owner(); },
                      "the viewer owned by the main window"))
        << way;
    // Still a window of its own: it can be minimised and maximised.
    const std::vector<std::uint32_t> actions = Property(viewer, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM);
    for (const char* action :
         {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
      EXPECT_NE(std::find(actions.begin(), actions.end(), client_.Atom(action)), actions.end()) << action;
    }
    ASSERT_TRUE(Xdo({"key", "alt+F4"}));
    ASSERT_TRUE(Until([&] { return Find("ViewerForm") == 0; }, "the viewer closed"));
    ASSERT_TRUE(MainActiveAgain());
  }

  // About > About: the modal box, closed with Enter (its default button).
  Choose(twin_->About, 1);
  xcb_window_t about = 0;
  ASSERT_TRUE(Until([&] { return (about = Find("About")) != 0 && ActiveWindow() == about; }, "the About box"));
  EXPECT_EQ(Property(about, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW), Owner());
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(Until([&] { return Find("About") == 0; }, "the About box closed"));
  ASSERT_TRUE(MainActiveAgain());

  // About > Help: the help viewer beside the program, which stays usable.
  Choose(twin_->About, 0);
  xcb_window_t help = 0;
  ASSERT_TRUE(Until([&] { return (help = Find("Vitrine Help")) != 0; }, "the help viewer"));
  EXPECT_TRUE(Property(help, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).empty());
  // The help viewer lies over the middle of the main window; a click on
  // the tree's free left edge turns back to the program.
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
  ASSERT_TRUE(MainActiveAgain());
  EXPECT_NE(Find("Vitrine Help"), 0u);

  // Resting the pointer on GRAB shows the balloon.
  ASSERT_TRUE(PointerTo(OnProgram(*twin_->cyBitBtn1, twin_->cyBitBtn1->rect().center())));
  ASSERT_TRUE(Until([&] { return ShownTip() != 0; }, "the balloon"));

  // Save File > Exit ends the program, the help viewer with it.
  Exit();
}

// View > Watch Events on the real program, chosen once with the pointer and
// the keys: the watch window comes, a window of its own beside the main
// one, and the program goes on as before.
TEST_F(ProgramCommandsTest, WatchEventsOpensFromTheViewMenu) {
  Choose(twin_->View1, ItemIndex(twin_->View1, twin_->WatchEvents1));
  xcb_window_t watch = 0;
  ASSERT_TRUE(Until([&] { return (watch = Find("Watch Events")) != 0; }, "the watch window"));
  EXPECT_EQ(Property(watch, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW), Owner());
  // It may lie over the menu bar: a click on it, then its title bar's close
  // (the window manager's Alt+F4).
  Watch(watch);
  ASSERT_TRUE(ClickAt(ServerPosition(watch) + QPoint(40, 80)));
  ASSERT_TRUE(Until([&] { return ActiveWindow() == watch; }, "the watch window active"));
  ASSERT_TRUE(Xdo({"key", "alt+F4"}));
  ASSERT_TRUE(Until([&] { return Find("Watch Events") == 0; }, "the watch window closed"));
  ASSERT_TRUE(MainActiveAgain());
  Exit();
}

// The program installed without its help file reads none from the folder
// it was started in: a private one, and /tmp, where any user may put one.
TEST_F(ProgramCommandsTest, TheInstalledProgramWithoutItsHelpFileReadsNoneFromTheCurrentFolder) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("vitrine-installed-" + std::to_string(getpid()));
  fs::remove_all(base);
  const fs::path prefix = base / "prefix";
  ASSERT_TRUE(testing::RunToEnd({VITRINE_CMAKE, "--install", VITRINE_BUILD_DIR, "--prefix", prefix.string()}));
  std::string program;
  std::vector<fs::path> helpFiles;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.path().filename() == "Vitrine.chm") helpFiles.push_back(entry.path());
    if (entry.path().filename() == "vitrine" && entry.is_regular_file()) program = entry.path().string();
  }
  ASSERT_FALSE(helpFiles.empty()) << "the help file is installed";
  for (const fs::path& file : helpFiles) fs::remove(file);
  ASSERT_FALSE(program.empty());

  const fs::path work = base / "work";
  fs::create_directories(work);
  fs::copy_file(VITRINE_HELP_FILE, work / "Vitrine.chm");
  const fs::path shared = "/tmp/Vitrine.chm";
  std::error_code planted;
  fs::copy_file(VITRINE_HELP_FILE, shared, planted);  // left as found when it was there
  for (const fs::path& current : {work, fs::path("/tmp")}) {
    SCOPED_TRACE(current.string());
    ASSERT_NO_FATAL_FAILURE(Start(program, current));
    // About > Help: the viewer's notice, titled "Help"; the file beside
    // the program would be titled "Vitrine Help".
    Choose(twin_->About, 0);
    ASSERT_TRUE(Until([&] { return Find("Help") != 0; }, "the help viewer's notice"));
    EXPECT_EQ(Find("Vitrine Help"), 0u);
    // Back to the program by a click on the tree's free left edge.
    ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
    ASSERT_TRUE(MainActiveAgain());
    ASSERT_NO_FATAL_FAILURE(Exit());
  }
  if (!planted) fs::remove(shared);
  fs::remove_all(base);
}

// Another client asks the program, which holds the clipboard, for several
// targets at once (MULTIPLE), naming them in a list of atom pairs on its
// own window. A list of an odd number of atoms made the form library write
// past its copy of the list; it is refused now, and a well-formed one is
// served as before.
class ClipboardRequester {
 public:
  ClipboardRequester() : c_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
  }
  ~ClipboardRequester() { xcb_disconnect(c_); }
  ClipboardRequester(const ClipboardRequester&) = delete;
  ClipboardRequester& operator=(const ClipboardRequester&) = delete;

  xcb_atom_t Atom(const char* name) {
    xcb::Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  // Takes CLIPBOARD_MANAGER, as a clipboard manager does; done when this
  // returns.
  void BecomeClipboardManager() {
    xcb_set_selection_owner(c_, window_, Atom("CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
    xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  xcb_window_t Owner() {
    xcb::Owned<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, Atom("CLIPBOARD")), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  }

  // Asks for MULTIPLE with `pairs` as the list; the property the answer
  // names (none: refused), or nullopt when the owner's window went first.
  std::optional<xcb_atom_t> Multiple(xcb_window_t owner, const std::vector<xcb_atom_t>& pairs) {
    const xcb_atom_t list = Atom("VITRINE_TEST_MULTIPLE");
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, list, Atom("ATOM_PAIR"), 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    // The owner's window goes with the program, should the request end it.
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, owner, XCB_CW_EVENT_MASK, &structure);
    xcb_convert_selection(c_, window_, Atom("CLIPBOARD"), Atom("MULTIPLE"), list, XCB_CURRENT_TIME);
    std::optional<xcb_atom_t> answer;
    testing::WaitForEvent(
        c_,
        [&](const xcb_generic_event_t& e) {
          if ((e.response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
            return reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window == owner;
          }
          if ((e.response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
          answer = reinterpret_cast<const xcb_selection_notify_event_t&>(e).property;
          return true;
        },
        "the answer to MULTIPLE");
    return answer;
  }
  // A property of this window as 32-bit values.
  std::vector<std::uint32_t> Values(xcb_atom_t property) {
    xcb::Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
};

TEST_F(ProgramCommandsTest, MultipleIsServedOnlyToTheClipboardManagerAndOnlyWellFormed) {
  // A grab of the first window listed, then Utils > Send To ClipBoard.
  ASSERT_TRUE(Xdo({"key", "Home"}));
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn1, twin_->cyBitBtn1->rect().center())));
  ClipboardRequester requester;
  WatchClipboard();
  // Whoever had the clipboard before (a tool an earlier test left serving
  // it) is not the program.
  const xcb_window_t before = requester.Owner();
  Choose(twin_->Utils1, 1);
  xcb_window_t owner = XCB_WINDOW_NONE;
  ASSERT_TRUE(Until([&] { return (owner = requester.Owner()) != XCB_WINDOW_NONE && owner != before; },
                    "the program's clipboard"))
      << "the program did not take the clipboard";

  const xcb_atom_t png = requester.Atom("image/png");
  const xcb_atom_t targets = requester.Atom("TARGETS");
  const xcb_atom_t p1 = requester.Atom("VITRINE_P1");
  const xcb_atom_t p2 = requester.Atom("VITRINE_P2");
  const xcb_atom_t p3 = requester.Atom("VITRINE_P3");
  // Any client but the clipboard manager is refused MULTIPLE, well formed
  // or not: the form library reads the list again itself, after us.
  EXPECT_EQ(requester.Multiple(owner, {targets, p1, targets, p2}), xcb_atom_t{XCB_ATOM_NONE});
  // The manager is served a well-formed list and refused a malformed one:
  // seven atoms, the last pair without a property; a lone atom.
  requester.BecomeClipboardManager();
  EXPECT_EQ(requester.Multiple(owner, {png, p1, targets, p2, 0x3FFFFFF, p3, png}), xcb_atom_t{XCB_ATOM_NONE});
  EXPECT_EQ(requester.Multiple(owner, {targets}), xcb_atom_t{XCB_ATOM_NONE});
  int status = 0;
  ASSERT_FALSE(program_->Ended(status)) << "the program ended: " << status;

  const std::optional<xcb_atom_t> served = requester.Multiple(owner, {targets, p1, targets, p2});
  ASSERT_TRUE(served);
  EXPECT_EQ(*served, requester.Atom("VITRINE_TEST_MULTIPLE"));
  const std::vector<std::uint32_t> offered = requester.Values(p1);
  EXPECT_NE(std::find(offered.begin(), offered.end(), png), offered.end());
  EXPECT_EQ(requester.Values(p2), offered);
}

// While another program is active the preview ignores the mouse: a left
// drag on its strip leaves it where it was.
TEST_F(ProgramCommandsTest, WhileAnotherProgramIsActiveADragOnThePreviewsStripDoesNotMoveIt) {
  Choose(twin_->View1, 0);
  xcb_window_t preview = 0;
  ASSERT_TRUE(Until([&] { return (preview = Find("Picture Floating")) != 0; }, "the preview shown"));
  Watch(preview);
  ASSERT_TRUE(Until([&] { return Above(preview); }, "the preview above"));
  const QPoint start = ServerPosition(preview);
  const QPoint press = start + QPoint(30, 6);

  const xcb_window_t other = Shown(testing::Pattern(60, 40, 3), /*managed=*/true);
  client_.RequestActivation(other);
  // The program has normalised the preview, in the same step that disables it.
  ASSERT_TRUE(Until([&] { return ActiveWindow() == other && !Above(preview); }, "the other program active"));
  const QPoint otherAt = ServerPosition(other);
  ASSERT_FALSE(QRect(otherAt, QSize(60, 40)).adjusted(-10, -40, 10, 10).contains(press))
      << "the other program's window lies over the strip";

  ASSERT_TRUE(PointerTo(press));
  ASSERT_TRUE(Xdo({"mousedown", "1", "mousemove", std::to_string(press.x() + 120), std::to_string(press.y() + 90),
                   "mouseup", "1"}));
  // Back to the program: it has handled the drag before it restores the
  // preview's standing.
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
  ASSERT_TRUE(MainActiveAgain());
  ASSERT_TRUE(Until([&] { return Above(preview); }, "the preview above again"));
  EXPECT_EQ(ServerPosition(preview), start);
  EXPECT_EQ(ActiveWindow(), main_);
}

// The clipboard managers of the common desktops, each really started, and
// one that follows the ICCCM's hand-over and nothing else, met by a
// picture copied just before the program ends.
struct ManagerCase {
  const char* name;
  std::vector<std::string> command;  // none: the ICCCM manager of the test support
  bool takesManagerSelection;        // once it listens to the clipboard
  bool keepsPictures;
  // Its settings file in its home, and what it says: without one, a manager
  // may ask its first-run question in a window that takes the focus.
  const char* settingsFile = nullptr;
  const char* settings = nullptr;
};

const ManagerCase kManagers[] = {
    // Reads every target when the clipboard changes hands and offers what
    // it read once the owner has gone (it owns CLIPBOARD_MANAGER but never
    // answers the hand-over).
    {"Xfce4Clipman", {"xfce4-clipman"}, true, true},
    // Text alone: they keep nothing of any program's picture, whenever they
    // start to listen.
    {"Parcellite", {"parcellite", "--no-icon"}, false, false},
    // The program itself; Debian's clipit command only says it is
    // deprecated.
    {"ClipIt", {"clipit.real", "--no-icon"}, false, false, ".config/clipit/clipitrc", "[rc]\nsave_history=false\n"},
    {"Icccm", {}, true, true},
};

void PrintTo(const ManagerCase& row, std::ostream* out) { *out << row.name; }

class ClipboardAtExitTest : public ProgramCommandsTest, public ::testing::WithParamInterface<ManagerCase> {};

TEST_P(ClipboardAtExitTest, ThePictureIsServedByAManagerThatKeepsPictures) {
  const ManagerCase& manager = GetParam();
  // The manager first, in a home of its own, before anything is copied.
  struct Home {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vitrine-manager-" + std::to_string(getpid()));
    Home() { std::filesystem::create_directories(path); }
    ~Home() { std::filesystem::remove_all(path); }
  } const home;
  if (manager.settingsFile != nullptr) {
    const std::filesystem::path file = home.path / manager.settingsFile;
    std::filesystem::create_directories(file.parent_path());
    testing::WriteBytes(file.string(), manager.settings);
  }
  std::unique_ptr<testing::ClipboardManager> icccm;
  std::unique_ptr<testing::StartedProgram> started;
  WatchClipboard("CLIPBOARD_MANAGER");
  if (manager.command.empty()) {
    icccm = std::make_unique<testing::ClipboardManager>();
  } else {
    // Its chatter about the desktop it misses (no session bus, no panel)
    // stays out of the test's output.
    std::vector<std::string> arguments{"-c", "exec \"$@\" 2>/dev/null", "sh"};
    arguments.insert(arguments.end(), manager.command.begin(), manager.command.end());
    started =
        std::make_unique<testing::StartedProgram>("/bin/sh", std::vector<std::string>{"HOME=" + home.path.string()},
                                                  /*readOutput=*/false, arguments);
    ASSERT_NE(started->Pid(), 0);
  }
  if (manager.takesManagerSelection) {
    ASSERT_TRUE(Until([&] { return SelectionOwner("CLIPBOARD_MANAGER") != XCB_WINDOW_NONE; }, "the manager ready"));
  }

  // A picture of another client at the top of the stack, left of the main
  // window; Refresh, the tree's first node, GRAB, then Clip Board. Hidden
  // windows stay out of the tree: a manager makes some of its own while it
  // starts.
  const Bitmap32 picture = testing::NoisePicture(96, 64);
  ASSERT_LT(10 + picture.Width(), ServerPosition(main_).x());
  Shown(picture, /*managed=*/false, QPoint(10, 10));
  ASSERT_TRUE(client_.Sync());
  Choose(twin_->Refresh, 0);
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
  ASSERT_TRUE(Xdo({"key", "Home"}));
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn1, twin_->cyBitBtn1->rect().center())));
  WatchClipboard();
  const xcb_window_t before = SelectionOwner("CLIPBOARD");
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn2, twin_->cyBitBtn2->rect().center())));
  ASSERT_TRUE(Until(
      [&] {
        const xcb_window_t owner = SelectionOwner("CLIPBOARD");
        return owner != XCB_WINDOW_NONE && owner != before;
      },
      "the program's clipboard"));

  const auto matches = [&](const QByteArray& png) {
    const QImage image = QImage::fromData(png, "PNG");
    if (image.size() != QSize(picture.Width(), picture.Height())) return false;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFFu) != (picture.Pixel(x, y) & 0xFFFFFFu)) return false;
      }
    }
    return true;
  };
  // Pasting clients meet one image type, after the selection protocol's
  // own targets, as GTK programs offer theirs.
  EXPECT_EQ(testing::ClipboardTargets().out.toStdString(), "TIMESTAMP\nTARGETS\nMULTIPLE\nSAVE_TARGETS\nimage/png\n");
  ASSERT_TRUE(matches(testing::ClipboardContent("image/png").out)) << "the program's picture is not the window's";

  ASSERT_NO_FATAL_FAILURE(Exit());
  if (manager.keepsPictures) {
    ASSERT_TRUE(Until([&] { return SelectionOwner("CLIPBOARD") != XCB_WINDOW_NONE; }, "the manager's clipboard"));
    const testing::ClientRun types = testing::ClipboardTargets();
    EXPECT_EQ(types.out.count("image/"), 1) << types.out.toStdString();
    EXPECT_TRUE(types.out.contains("\nimage/png\n")) << types.out.toStdString();
    EXPECT_TRUE(matches(testing::ClipboardContent("image/png").out)) << "the picture kept is not the window's";
  } else {
    EXPECT_EQ(SelectionOwner("CLIPBOARD"), xcb_window_t{XCB_WINDOW_NONE});
  }
  if (icccm) {
    EXPECT_EQ(icccm->Failure(), "");
    EXPECT_EQ(icccm->Saved(), std::vector<std::string>{"image/png"});
  }
  if (started) {
    int status = 0;
    EXPECT_FALSE(started->Ended(status)) << manager.name << " ended: " << status;
  }
}

INSTANTIATE_TEST_SUITE_P(Managers, ClipboardAtExitTest, ::testing::ValuesIn(kManagers),
                         [](const ::testing::TestParamInfo<ManagerCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vitrine
