// The lens and the grab on the real program, used as a person would: keys
// and pointer through the X server (XTEST), what it shows read back from
// the screen.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/Bitmap32.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/EventWait.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/LensBand.h"
#include "tests/support/Patterns.h"
#include "tests/support/RealUser.h"
#include "tests/support/SlowPainter.h"
#include "tests/support/StartedProgram.h"

namespace vitrine {
namespace {

using testing::Band;
using testing::FindBand;
using testing::WindowPoint;

// Keysyms of the keys pressed.
constexpr xcb_keysym_t kHome = 0xff50;
constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kDown = 0xff54;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kMenu = 0xff67;
constexpr xcb_keysym_t kControl = 0xffe3;

// The program started on the test's display, and a person at its keyboard
// and mouse.
class ProgramLens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(user_.Ok());
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c_), 0) << "no X server on DISPLAY";
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Pop-up menus are mapped on the root.
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &events);
    xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));

    // Ready when the program itself says it has painted its first tree,
    // and its window has the keyboard. The window manager's word that the
    // window is active comes before either.
    environment_.emplace_back("VITRINE_REPORT_FIRST_TREE=1");
    program_ = std::make_unique<testing::StartedProgram>(VITRINE_PROGRAM, environment_, /*readOutput=*/true);
    ASSERT_NE(program_->Pid(), 0) << "cannot start " << VITRINE_PROGRAM;
    ASSERT_TRUE(program_->NextLineStartingWith("first-tree ")) << "the program ended without painting its tree";
    window_ = ManagedWindowOfOurs();
    ASSERT_NE(window_, XCB_WINDOW_NONE) << "the program's main window is not managed";
    const std::uint32_t focus = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &focus);
    const xcb::Owned<xcb_get_input_focus_reply_t> focused(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    if (!focused || focused->focus != window_) {
      ASSERT_TRUE(WaitFor(
          [&](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7F) == XCB_FOCUS_IN &&
                   reinterpret_cast<const xcb_focus_in_event_t&>(e).event == window_;
          },
          "the program's main window focused"));
    }
  }

  void TearDown() override {
    program_.reset();
    if (c_ != nullptr) xcb_disconnect(c_);
  }

  xcb_atom_t Atom(const char* name) {
    const xcb::Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::optional<std::uint32_t> Cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const xcb::Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
    return value;
  }

  // The program's window among the managed ones (by its _NET_WM_PID).
  xcb_window_t ManagedWindowOfOurs() {
    const xcb::Owned<xcb_get_property_reply_t> list(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (!list || list->format != 32) return XCB_WINDOW_NONE;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    for (int i = 0; i < xcb_get_property_value_length(list.get()) / 4; ++i) {
      const std::optional<std::uint32_t> pid = Cardinal(windows[i], pidAtom, XCB_ATOM_CARDINAL);
      if (pid && static_cast<pid_t>(*pid) == program_->Pid()) return windows[i];
    }
    return XCB_WINDOW_NONE;
  }

  bool WaitFor(const std::function<bool(const xcb_generic_event_t&)>& match, const char* what) {
    return testing::WaitForEvent(c_, match, what);
  }

  // Opens the pop-up menu from the keyboard and waits until it shows: the
  // program has then handled every key and button before.
  xcb_window_t OpenPopup() {
    user_.Tap(kMenu);
    xcb_window_t popup = XCB_WINDOW_NONE;
    WaitFor(
        [&](const xcb_generic_event_t& e) {
          if ((e.response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
          const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(e);
          popup = map.window;
          return map.override_redirect != 0;
        },
        "the pop-up menu shown");
    return popup;
  }
  void ClosePopup(xcb_window_t popup, xcb_keysym_t with) {
    user_.Tap(with);
    WaitFor(
        [&](const xcb_generic_event_t& e) {
          return (e.response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
                 reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window == popup;
        },
        "the pop-up menu gone");
  }
  // Chooses the pop-up menu's item that `key` moves to first.
  void Choose(xcb_keysym_t key) {
    const xcb_window_t popup = OpenPopup();
    user_.Tap(key);
    ClosePopup(popup, kReturn);
  }

  // The program's window as the screen shows it, with the pop-up menu open
  // (over the tree, away from the image view). The program takes a burst
  // of events in one go and repaints after it: a pop-up opened and closed
  // first shows the earlier events handled, the repaints they asked for
  // done before the second one opens.
  Bitmap32 Look() {
    ClosePopup(OpenPopup(), kEscape);
    const xcb_window_t popup = OpenPopup();
    Bitmap32 shot = user_.Pixels(window_);
    ClosePopup(popup, kEscape);
    return shot;
  }

  // A left-button drag in steps, as a hand moves; window pixels.
  void Drag(WindowPoint from, WindowPoint to) {
    user_.MoveTo(window_, from.x, from.y);
    user_.Press(1);
    for (int step = 1; step <= 4; ++step) {
      user_.MoveTo(window_, from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
    }
    user_.Release(1);
  }

  testing::RealUser user_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
  // The program's environment beyond this process's.
  std::vector<std::string> environment_;
  std::unique_ptr<testing::StartedProgram> program_;
};

TEST_F(ProgramLens, APersonPutsTheLensOnAGrabAndDragsIt) {
  // The tree has the focus: its first window, then Grab and Image Area
  // from the pop-up menu (its first and last items).
  user_.Tap(kHome);
  Choose(kDown);
  EXPECT_FALSE(FindBand(Look())) << "a band before Image Area";
  Choose(kUp);
  const std::optional<Band> band = FindBand(Look());
  ASSERT_TRUE(band) << "no lens after Grab and Image Area";
  // 128 view pixels square at one to one; the frame runs just outside.
  EXPECT_EQ(band->Width(), 129);
  EXPECT_EQ(band->Height(), 129);

  // A drag inside moves it by as much.
  const WindowPoint centre{band->topLeft.x + 65, band->topLeft.y + 65};
  Drag(centre, {centre.x + 24, centre.y + 16});
  const std::optional<Band> moved = FindBand(Look());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->topLeft, (WindowPoint{band->topLeft.x + 24, band->topLeft.y + 16}));
  EXPECT_EQ(moved->Width(), 129);

  // Ctrl held on the right handle: both side edges go out by 10.
  const WindowPoint right{moved->bottomRight.x, moved->topLeft.y + moved->Height() / 2};
  user_.KeyDown(kControl);
  Drag(right, {right.x + 10, right.y});
  user_.KeyUp(kControl);
  const std::optional<Band> wider = FindBand(Look());
  ASSERT_TRUE(wider);
  EXPECT_EQ(wider->topLeft, (WindowPoint{moved->topLeft.x - 10, moved->topLeft.y}));
  EXPECT_EQ(wider->Width(), 149);
  EXPECT_EQ(wider->Height(), 129);

  // Image Area again: the lens is gone.
  Choose(kUp);
  EXPECT_FALSE(FindBand(Look()));
}

// The main window keeps the desktop's windows off the screen once its
// tree is shown, which shows a covered window's program its covered part to
// draw: the first GRAB right after start waits for a program that takes
// its time, and shows the window's own picture.
class ProgramFirstGrab : public ProgramLens {
 protected:
  void SetUp() override {
    painter_.emplace(testing::TestClient::WindowSpec{.x = 20, .y = 60, .width = 240, .height = 160},
                     testing::Pattern(240, 160, 31), std::chrono::milliseconds(1000), "Slow painter");
    cover_.emplace(testing::TestClient::WindowSpec{.x = 140, .y = 40, .width = 300, .height = 220},
                   testing::Pattern(300, 220, 32), std::chrono::milliseconds(0));
    ProgramLens::SetUp();
  }
  void TearDown() override {
    ProgramLens::TearDown();
    cover_.reset();
    painter_.reset();
  }

  std::optional<testing::SlowPainter> painter_;
  std::optional<testing::SlowPainter> cover_;
};

// Where `part` lies in `shot` pixel for pixel, if anywhere.
bool Shows(const Bitmap32& shot, const Bitmap32& part) {
  for (int y = 0; y + part.Height() <= shot.Height(); ++y) {
    for (int x = 0; x + part.Width() <= shot.Width(); ++x) {
      if (shot.Pixel(x, y) != part.Pixel(0, 0)) continue;
      if (testing::Part(shot, x, y, part.Width(), part.Height()) == part) return true;
    }
  }
  return false;
}

TEST_F(ProgramFirstGrab, TheFirstGrabOfACoveredSlowWindowIsItsOwnPicture) {
  // The slow window is the tree's first: Home, then Grab from the pop-up
  // menu (its first item).
  user_.Tap(kHome);
  Choose(kDown);
  EXPECT_TRUE(Shows(Look(), painter_->Picture())) << "the view does not show the window's own picture";
}

// Where `part` lies in `shot` pixel for pixel: its top-left corner.
std::optional<WindowPoint> Where(const Bitmap32& shot, const Bitmap32& part) {
  for (int y = 0; y + part.Height() <= shot.Height(); ++y) {
    for (int x = 0; x + part.Width() <= shot.Width(); ++x) {
      if (shot.Pixel(x, y) != part.Pixel(0, 0)) continue;
      if (testing::Part(shot, x, y, part.Width(), part.Height()) == part) return WindowPoint{x, y};
    }
  }
  return std::nullopt;
}

// A grab dragged out of the view into another program, which takes it as a
// PNG and as a file of the program's runtime folder.
class ProgramDragOut : public ProgramLens {
 protected:
  void SetUp() override {
    painter_.emplace(testing::TestClient::WindowSpec{.x = 20, .y = 60, .width = 240, .height = 160},
                     testing::Pattern(240, 160, 41), std::chrono::milliseconds(0), "Dragged picture");
    environment_.push_back("XDG_RUNTIME_DIR=" + runtime_.Path());
    ProgramLens::SetUp();
  }
  void TearDown() override {
    target_.reset();
    ProgramLens::TearDown();
    painter_.reset();
  }

  // The target's next line of one of these kinds; fails the test when it
  // ended first.
  std::string TargetSays(std::string_view kind) {
    const std::optional<std::string> line = target_->NextLineStartingWithin(kind, std::chrono::seconds(60));
    EXPECT_TRUE(line) << "the drop target ended or did not say " << kind << " within 60 s";
    return line.value_or("");
  }

  std::optional<testing::SlowPainter> painter_;
  testing::ScratchFolder runtime_;
  testing::ScratchFolder dropped_;
  std::unique_ptr<testing::StartedProgram> target_;
};

TEST_F(ProgramDragOut, APersonDragsTheGrabIntoAnotherProgramAsAPngAndAFile) {
  // Home, then Grab from the pop-up menu (its first item).
  user_.Tap(kHome);
  Choose(kDown);
  const Bitmap32 picture = painter_->Picture();
  const std::optional<WindowPoint> shown = Where(Look(), picture);
  ASSERT_TRUE(shown) << "the view does not show the grab";

  // Beside the program's window, where nothing covers it.
  const xcb::Owned<xcb_get_geometry_reply_t> frame(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr));
  const xcb::Owned<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root_, 0, 0), nullptr));
  ASSERT_TRUE(frame && origin);
  const int targetX = origin->dst_x + frame->width + 30;
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  ASSERT_LT(targetX + 200, screen.width_in_pixels) << "no room beside the program's window";
  target_ = std::make_unique<testing::StartedProgram>(
      VITRINE_DROP_TARGET,
      std::vector<std::string>{"VITRINE_DROP_FOLDER=" + dropped_.Path(),
                               "VITRINE_DROP_GEOMETRY=" + std::to_string(targetX) + ",100,200,200"},
      /*readOutput=*/true);
  ASSERT_NE(target_->Pid(), 0) << "cannot start " << VITRINE_DROP_TARGET;
  ASSERT_FALSE(TargetSays("ready").empty());

  // Pressed on the picture, moved past the drag distance, then over the
  // target; each step over it once the target has answered the last.
  const WindowPoint from{shown->x + 60, shown->y + 50};
  user_.MoveTo(window_, from.x, from.y);
  user_.Press(1);
  for (int step = 1; step <= 5; ++step) user_.MoveTo(window_, from.x + 5 * step, from.y + 3 * step);
  // The drag has begun once the program owns the drag-and-drop selection:
  // a move over the target before that would go unheard, and the target
  // would wait for a move that never comes.
  const xcb_atom_t dragSelection = Atom("XdndSelection");
  bool dragging = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !dragging && std::chrono::steady_clock::now() < until;) {
    const xcb::Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, dragSelection), nullptr));
    dragging = owner && owner->owner != XCB_NONE;
    if (!dragging) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(dragging) << "the program did not begin the drag";
  user_.MoveTo(root_, targetX + 90, 190);
  // A move the server handled before the drag held the pointer went to the
  // target's window itself, and the drag never heard it: the hand moves on
  // by a pixel, as a person's does, until the drag enters the target.
  std::optional<std::string> heard = target_->NextLineStartingWithin("enter", std::chrono::milliseconds(250));
  for (int nudge = 1; !heard && nudge <= 80; ++nudge) {
    user_.MoveTo(root_, targetX + 90 + nudge % 2, 190);
    heard = target_->NextLineStartingWithin("enter", std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(heard) << "the drag never entered the drop target";
  const std::string entered = *heard;
  EXPECT_NE(entered.find("image/png"), std::string::npos) << entered;
  EXPECT_NE(entered.find("text/uri-list"), std::string::npos) << entered;
  ASSERT_FALSE(TargetSays("move").empty());
  user_.MoveTo(root_, targetX + 100, 200);
  ASSERT_FALSE(TargetSays("move").empty());
  user_.Release(1);
  const std::string file = TargetSays("file ");
  ASSERT_FALSE(TargetSays("dropped").empty());

  // The file: new, in the runtime folder, the user's alone.
  const std::string path = file.substr(5, file.size() - 6);
  EXPECT_EQ(path.rfind(runtime_.Path() + "/vitrine-", 0), 0u) << path;
  EXPECT_TRUE(path.ends_with(".png")) << path;
  EXPECT_EQ(testing::Mode(path) & 0777, 0600u);
  for (const std::string& got : {dropped_ / "dropped.png", dropped_ / "from-file.png"}) {
    for (const testing::DecodedPng& decoded : {testing::DecodedByImageMagick(got), testing::DecodedByPillow(got)}) {
      EXPECT_FALSE(decoded.hasAlpha) << got;
      EXPECT_TRUE(decoded.pixels == picture) << got;
    }
  }
  // Closed as the window manager's close button closes it, the program
  // ends and takes its file away.
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = window_;
  close.type = Atom("WM_PROTOCOLS");
  close.data.data32[0] = Atom("WM_DELETE_WINDOW");
  close.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
  xcb_flush(c_);
  int status = -1;
  ASSERT_TRUE(program_->WaitForEnd(status, 60000)) << "the program did not end when closed";
  EXPECT_TRUE(testing::Names(runtime_.Path()).empty());
}

}  // namespace
}  // namespace vitrine
