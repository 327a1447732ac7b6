// The real program, started as a person starts it, with each command of the
// windows around the main one pressed once through the X server: pointer
// clicks on the menus and buttons, keys in the menus and dialogs. Where the
// controls are is read from a twin of the main window made in this process
// with the same code, fonts and screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/XcbReply.h"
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
    program_ = std::make_unique<testing::StartedProgram>(VITRINE_PROGRAM);
    ASSERT_NE(program_->Pid(), 0) << "cannot start " << VITRINE_PROGRAM;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main_ = Find("Choose a window from")) != 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveWindow() == main_; }, kWaitMs)) << "the program is not active";
  }

  void TearDown() override {
    program_.reset();
    WindowsFixture::TearDown();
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
    ASSERT_TRUE(ClickAt(OnProgram(*twin_->MainMenu1, title.center())));
    ChooseInOpenMenu(index);
  }
  void ChooseInOpenMenu(int index) {
    std::vector<std::string> keys{"key", "--delay", "60"};
    for (int i = 0; i <= index; ++i) keys.push_back("Down");
    keys.push_back("Return");
    ASSERT_TRUE(Xdo(keys));
  }
  bool MainActiveAgain() {
    return QTest::qWaitFor([&] { return ActiveWindow() == main_; }, kWaitMs);
  }

  TChooseForm* twin_ = nullptr;
  std::unique_ptr<testing::StartedProgram> program_;
  xcb_window_t main_ = 0;
};

TEST_F(ProgramCommandsTest, EachCommandOfTheWindowsAroundTheMainOneOnTheRealProgram) {
  // View > Floating Image: the preview, above, never focused.
  Choose(twin_->View1, 0);
  xcb_window_t preview = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = Find("Picture Floating")) != 0; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Above(preview) && !OffersTakeFocus(preview); }, kWaitMs));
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return ServerPosition(preview) == start + QPoint(150, 120); }, kWaitMs))
      << ServerPosition(preview).x() << "," << ServerPosition(preview).y();
  ASSERT_TRUE(ClickAt(ServerPosition(preview) + QPoint(100, 100)));
  EXPECT_EQ(ActiveWindow(), main_);

  // The pop-up menu's Floating Image hides it.
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, twin_->TreeView1->rect().center()), 3));
  ChooseInOpenMenu(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Viewable(preview); }, kWaitMs));

  // Viewer button, then Utils > Picture Viewer: the modal viewer, closed by
  // its title bar's close (the window manager's Alt+F4).
  for (int way = 0; way < 2; ++way) {
    if (way == 0) {
      ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn3, twin_->cyBitBtn3->rect().center())));
    } else {
      Choose(twin_->Utils1, 3);
    }
    xcb_window_t viewer = 0;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (viewer = Find("ViewerForm")) != 0 && ActiveWindow() == viewer; }, kWaitMs))
        << way;
    ASSERT_TRUE(Xdo({"key", "alt+F4"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Find("ViewerForm") == 0; }, kWaitMs));
    ASSERT_TRUE(MainActiveAgain());
  }

  // About > About: the modal box, closed with Enter (its default button).
  Choose(twin_->About, 1);
  xcb_window_t about = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (about = Find("About")) != 0 && ActiveWindow() == about; }, kWaitMs));
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Find("About") == 0; }, kWaitMs));
  ASSERT_TRUE(MainActiveAgain());

  // About > Help: the help viewer beside the program, which stays usable.
  Choose(twin_->About, 0);
  xcb_window_t help = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (help = Find("Vitrine Help")) != 0; }, kWaitMs));
  EXPECT_TRUE(Property(help, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).empty());
  // The help viewer lies over the middle of the main window; a click on
  // the tree's free left edge turns back to the program.
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
  ASSERT_TRUE(MainActiveAgain());
  EXPECT_NE(Find("Vitrine Help"), 0u);

  // Resting the pointer on GRAB shows the balloon.
  ASSERT_TRUE(PointerTo(OnProgram(*twin_->cyBitBtn1, twin_->cyBitBtn1->rect().center())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShownTip() != 0; }, kWaitMs));

  // Save File > Exit ends the program, the help viewer with it.
  Choose(twin_->SaveBMP1, 4);
  int status = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return program_->Ended(status); }, kWaitMs));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vitrine
