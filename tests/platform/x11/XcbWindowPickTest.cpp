// The backend's pick on a real server with a window manager, driven by a
// person's pointer and keys (XTEST): what a click picks, what the pointer's
// way outlines, and each way out.
#include "platform/x11/XcbWindowPick.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/RealUser.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::TestClient;

constexpr xcb_keysym_t kShiftL = 0xffe1;
constexpr xcb_keysym_t kEscape = 0xff1b;

class XcbWindowPick : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok());
    ASSERT_TRUE(user_.Ok());
    ASSERT_TRUE(connection_);
    // An override-redirect window at a known place, a child in it, and a
    // managed window in the window manager's frame.
    top_ = client_.Create({.x = 40, .y = 40, .width = 200, .height = 120});
    child_ = client_.Create({.x = 20, .y = 20, .width = 60, .height = 40, .parent = top_});
    client_.Map(child_);
    ASSERT_TRUE(client_.MapAndWait(top_));
    managed_ = client_.Create({.x = 400, .y = 300, .width = 160, .height = 100, .managed = true});
    ASSERT_TRUE(client_.MapManaged(managed_));
    frame_ = client_.Parent(managed_);
    ASSERT_NE(frame_, client_.Root()) << "the window manager framed nothing";
    // The pointer starts away from every window of the test.
    user_.MoveTo(client_.Root(), 5, 5);
  }

  void TearDown() override { EXPECT_TRUE(user_.LetGo()); }

  // Handles the pick's events as they come, until `done` holds or the pick
  // ends; false after a bound.
  static bool Until(WindowPick& pick, const std::function<bool()>& done) {
    while (!done() && pick.Current() == WindowPick::State::Running) {
      pollfd fd{pick.Descriptor(), POLLIN, 0};
      const int ready = poll(&fd, 1, 10'000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      pick.Process();
    }
    return done();
  }
  static bool Ended(WindowPick& pick) {
    return Until(pick, [&] { return pick.Current() != WindowPick::State::Running; });
  }

  TestClient client_;
  testing::RealUser user_;
  std::unique_ptr<XcbConnection> connection_ = XcbConnection::Open();
  xcb_window_t top_ = 0;
  xcb_window_t child_ = 0;
  xcb_window_t managed_ = 0;
  xcb_window_t frame_ = 0;
};

enum class Which { Top, Child, Managed, Frame, Root };

struct ClickCase {
  const char* name;
  Which at;  // the click lands in this window, at (x, y) of it
  int x;
  int y;
  bool shift;
  std::vector<Which> chain;  // what is picked
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class XcbWindowPickClick : public XcbWindowPick, public ::testing::WithParamInterface<ClickCase> {
 protected:
  xcb_window_t Of(Which which) const {
    switch (which) {
      case Which::Top:
        return top_;
      case Which::Child:
        return child_;
      case Which::Managed:
        return managed_;
      case Which::Frame:
        return frame_;
      case Which::Root:
        break;
    }
    return client_.Root();
  }
};

TEST_P(XcbWindowPickClick, PicksTheChainUnderTheClick) {
  const ClickCase& c = GetParam();
  const std::unique_ptr<WindowPick> pick = BeginXcbPick(*connection_, 0);
  ASSERT_EQ(pick->Current(), WindowPick::State::Running);
  if (c.shift) user_.KeyDown(kShiftL);
  user_.Click(Of(c.at), c.x, c.y);
  if (c.shift) user_.KeyUp(kShiftL);
  user_.Sync();
  ASSERT_TRUE(Ended(*pick));
  ASSERT_EQ(pick->Current(), WindowPick::State::Picked);
  std::vector<HWND> expected;
  for (const Which which : c.chain) expected.push_back(Of(which));
  EXPECT_EQ(pick->Result().chain, expected);
  EXPECT_EQ(pick->Result().topLevel, c.shift);
  // Let go of: another client may take the pointer now.
  const auto grab =
      xcb::Fetch(client_.get(),
                 xcb_grab_pointer(client_.get(), 0, client_.Root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                  XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                 xcb_grab_pointer_reply);
  ASSERT_TRUE(grab);
  EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
  xcb_ungrab_pointer(client_.get(), XCB_CURRENT_TIME);
  ASSERT_TRUE(client_.Sync());
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, XcbWindowPickClick,
    ::testing::Values(ClickCase{"TheDeepestWindow", Which::Child, 10, 10, false, {Which::Top, Which::Child}},
                      ClickCase{"WithShiftItsTopLevelWindow", Which::Child, 10, 10, true, {Which::Top}},
                      // The frame's own corner, outside the client.
                      ClickCase{"OnTheFrameTheClientInside", Which::Frame, 2, 2, false, {Which::Managed}},
                      ClickCase{"TheBareRootGivesNoWindow", Which::Root, 5, 5, false, {}}),
    [](const ::testing::TestParamInfo<ClickCase>& row) { return std::string(row.param.name); });

// The outline follows the pointer to the deepest listed window under it.
TEST_F(XcbWindowPick, OutlinesTheDeepestListedWindowUnderThePointer) {
  const std::unique_ptr<WindowPick> pick =
      BeginXcbPick(*connection_, 0, [this](HWND window) { return window != child_; });
  ASSERT_EQ(pick->Current(), WindowPick::State::Running);
  // The child is not listed: its top-level window stands for it.
  user_.MoveTo(child_, 10, 10);
  ASSERT_TRUE(Until(*pick, [&] { return pick->Outlined() == top_; })) << pick->Outlined();
  user_.MoveTo(managed_, 10, 10);
  ASSERT_TRUE(Until(*pick, [&] { return pick->Outlined() == managed_; })) << pick->Outlined();
  user_.MoveTo(client_.Root(), 5, 5);
  ASSERT_TRUE(Until(*pick, [&] { return pick->Outlined() == 0; })) << pick->Outlined();
  pick->Cancel();
  EXPECT_EQ(pick->Current(), WindowPick::State::Cancelled);
  EXPECT_EQ(pick->Descriptor(), -1);
}

TEST_F(XcbWindowPick, EscapeAndTheRightButtonCancel) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "right button");
    const std::unique_ptr<WindowPick> pick = BeginXcbPick(*connection_, 0);
    ASSERT_EQ(pick->Current(), WindowPick::State::Running);
    if (escape) {
      user_.Tap(kEscape);
    } else {
      user_.Click(top_, 10, 10, 3);
    }
    user_.Sync();
    ASSERT_TRUE(Ended(*pick));
    EXPECT_EQ(pick->Current(), WindowPick::State::Cancelled);
    EXPECT_TRUE(pick->Result().chain.empty());
  }
}

// Another program holds the pointer: the pick fails at once, holding
// nothing.
TEST_F(XcbWindowPick, FailsWhenAnotherProgramHoldsThePointer) {
  const auto grab =
      xcb::Fetch(client_.get(),
                 xcb_grab_pointer(client_.get(), 0, client_.Root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                  XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                 xcb_grab_pointer_reply);
  ASSERT_TRUE(grab);
  ASSERT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
  const std::unique_ptr<WindowPick> pick = BeginXcbPick(*connection_, 0);
  EXPECT_EQ(pick->Current(), WindowPick::State::Failed);
  EXPECT_EQ(pick->Descriptor(), -1);
  xcb_ungrab_pointer(client_.get(), XCB_CURRENT_TIME);
  ASSERT_TRUE(client_.Sync());
  // Nor did it keep the keyboard.
  const auto keyboard = xcb::Fetch(
      client_.get(),
      xcb_grab_keyboard(client_.get(), 0, client_.Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      xcb_grab_keyboard_reply);
  ASSERT_TRUE(keyboard);
  EXPECT_EQ(keyboard->status, XCB_GRAB_STATUS_SUCCESS);
  xcb_ungrab_keyboard(client_.get(), XCB_CURRENT_TIME);
  ASSERT_TRUE(client_.Sync());
}

}  // namespace
}  // namespace vitrine
