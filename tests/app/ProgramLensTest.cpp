// The lens on the real program, used as a person would: keys and pointer
// through the X server (XTEST), what it shows read back from the screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr auto kBound = std::chrono::seconds(20);

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Keysyms of the keys pressed.
constexpr xcb_keysym_t kHome = 0xff50;
constexpr xcb_keysym_t kUp = 0xff52;
constexpr xcb_keysym_t kDown = 0xff54;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kMenu = 0xff67;
constexpr xcb_keysym_t kControl = 0xffe3;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The screen's pixels of one rectangle, in root coordinates.
struct Shot {
  Point origin;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y - origin.y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x - origin.x)] &
           0xFFFFFFu;
  }
};

// The centres of the rubber band's handles in `shot`: 7 × 7 squares, black
// edge, white inside.
std::vector<Point> Handles(const Shot& shot) {
  std::vector<Point> found;
  for (int y = shot.origin.y + 3; y < shot.origin.y + shot.height - 3; ++y) {
    for (int x = shot.origin.x + 3; x < shot.origin.x + shot.width - 3; ++x) {
      bool handle = true;
      for (int dy = -3; dy <= 3 && handle; ++dy) {
        for (int dx = -3; dx <= 3 && handle; ++dx) {
          const bool edge = dx == -3 || dx == 3 || dy == -3 || dy == 3;
          handle = shot.At(x + dx, y + dy) == (edge ? 0x000000u : 0xFFFFFFu);
        }
      }
      if (handle) found.push_back({x, y});
    }
  }
  return found;
}

// Where the band's frame is: its top-left and bottom-right handle centres,
// when exactly the eight handles of one band show.
struct Band {
  Point topLeft;
  Point bottomRight;
  int Width() const { return bottomRight.x - topLeft.x; }
  int Height() const { return bottomRight.y - topLeft.y; }
};

std::optional<Band> FindBand(const Shot& shot) {
  const std::vector<Point> handles = Handles(shot);
  if (handles.size() != 8) return std::nullopt;
  Band band{handles.front(), handles.back()};
  const int midX = band.topLeft.x + band.Width() / 2;
  const int midY = band.topLeft.y + band.Height() / 2;
  const std::vector<Point> expected = {band.topLeft,
                                       {midX, band.topLeft.y},
                                       {band.bottomRight.x, band.topLeft.y},
                                       {band.topLeft.x, midY},
                                       {band.bottomRight.x, midY},
                                       {band.topLeft.x, band.bottomRight.y},
                                       {midX, band.bottomRight.y},
                                       band.bottomRight};
  if (handles != expected) return std::nullopt;
  return band;
}

// The program started on the test's display, and a person at the keyboard
// and mouse of that display.
class ProgramLens : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c_), 0) << "no X server on DISPLAY";
    const xcb_setup_t* setup = xcb_get_setup(c_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &events);
    ReadKeyboard(*setup);
    Sync();

    char* argv[] = {const_cast<char*>(VITRINE_PROGRAM), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, VITRINE_PROGRAM, nullptr, nullptr, argv, environ), 0);
    // Shown once the window manager manages it and has given it the focus.
    const xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
    ASSERT_TRUE(WaitFor(
        [&](const xcb_generic_event_t&) {
          window_ = ActiveWindowOfOurs(active);
          return window_ != XCB_WINDOW_NONE;
        },
        "the program's main window active"));
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (c_ != nullptr) xcb_disconnect(c_);
  }

  xcb_atom_t Atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The active window when it is the program's (by its _NET_WM_PID).
  xcb_window_t ActiveWindowOfOurs(xcb_atom_t active) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, active, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return XCB_WINDOW_NONE;
    xcb_window_t window = 0;
    std::memcpy(&window, xcb_get_property_value(reply.get()), 4);
    if (window == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    Reply<xcb_get_property_reply_t> pid(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!pid || xcb_get_property_value_length(pid.get()) < 4) return XCB_WINDOW_NONE;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(pid.get()), 4);
    return static_cast<pid_t>(value) == pid_ ? window : xcb_window_t{XCB_WINDOW_NONE};
  }

  void ReadKeyboard(const xcb_setup_t& setup) {
    minKeycode_ = setup.min_keycode;
    const auto count = static_cast<std::uint8_t>(setup.max_keycode - setup.min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup.min_keycode, count), nullptr),
        &std::free);
    ASSERT_TRUE(map);
    perKeycode_ = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
  }

  xcb_keycode_t Keycode(xcb_keysym_t sym) const {
    for (std::size_t i = 0; i < keysyms_.size(); ++i) {
      if (keysyms_[i] == sym) return static_cast<xcb_keycode_t>(minKeycode_ + i / perKeycode_);
    }
    ADD_FAILURE() << "no key for keysym " << sym;
    return 0;
  }

  // A round trip: the server has carried out everything sent before.
  void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  bool WaitFor(const std::function<bool(const xcb_generic_event_t&)>& match, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    xcb_flush(c_);
    for (;;) {
      while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_), &std::free}) {
        if (match(*event)) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(c_) != 0) {
        ADD_FAILURE() << "the server did not report " << what;
        return false;
      }
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    }
  }

  void Key(xcb_keysym_t sym, std::uint8_t type) {
    xcb_test_fake_input(c_, type, Keycode(sym), XCB_CURRENT_TIME, root_, 0, 0, 0);
  }
  void Press(xcb_keysym_t sym) {
    Key(sym, XCB_KEY_PRESS);
    Key(sym, XCB_KEY_RELEASE);
  }
  // Moves the pointer and waits until the server has it there. A plain
  // left press is first the window manager's (it focuses and raises, then
  // replays the press to the client) and holds the pointer still until it
  // is replayed: a move sent before that would not reach the program.
  void PointerTo(Point p) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(p.x),
                        static_cast<std::int16_t>(p.y), 0);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      Reply<xcb_query_pointer_reply_t> at(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr),
                                          &std::free);
      if (at && at->root_x == p.x && at->root_y == p.y) return;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the pointer never reached " << p.x << "," << p.y;
        return;
      }
    }
  }
  void Button(std::uint8_t type) { xcb_test_fake_input(c_, type, 1, XCB_CURRENT_TIME, root_, 0, 0, 0); }
  // A left-button drag in steps, as a hand moves.
  void Drag(Point from, Point to) {
    PointerTo(from);
    Button(XCB_BUTTON_PRESS);
    for (int step = 1; step <= 4; ++step) {
      PointerTo({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
    }
    Button(XCB_BUTTON_RELEASE);
    Sync();
  }

  // Opens the pop-up menu from the keyboard and waits until it shows: the
  // program has then handled every key and button before, and what it
  // painted for them has reached the screen first.
  xcb_window_t OpenPopup() {
    Press(kMenu);
    xcb_window_t popup = XCB_WINDOW_NONE;
    WaitFor(
        [&](const xcb_generic_event_t& e) {
          if ((e.response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
          const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(e);
          if (map.override_redirect == 0) return false;
          popup = map.window;
          return true;
        },
        "the pop-up menu shown");
    return popup;
  }
  void ClosePopup(xcb_window_t popup, xcb_keysym_t with) {
    Press(with);
    WaitFor(
        [&](const xcb_generic_event_t& e) {
          return (e.response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
                 reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window == popup;
        },
        "the pop-up menu gone");
    WaitPointerFree();
  }
  // An open pop-up holds the pointer, and lets it go only after it is
  // unmapped: until then a press would go to the closed menu. Asks the
  // server, one round trip a time, until the pointer can be had.
  void WaitPointerFree() {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      Reply<xcb_grab_pointer_reply_t> grab(
          xcb_grab_pointer_reply(c_,
                                 xcb_grab_pointer(c_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                  XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
                                 nullptr),
          &std::free);
      if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
        Sync();
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the pop-up menu kept the pointer";
        return;
      }
    }
  }
  // Chooses the pop-up menu's item that `key` moves to first.
  void Choose(xcb_keysym_t key) {
    const xcb_window_t popup = OpenPopup();
    Press(key);
    ClosePopup(popup, kReturn);
  }

  // The program's window as the screen shows it, with the pop-up menu open
  // (over the tree, away from the image view). The program takes a burst
  // of events in one go and repaints after it: a pop-up opened and closed
  // first shows the earlier events handled, the repaints they asked for
  // done before the second one opens.
  Shot Look() {
    ClosePopup(OpenPopup(), kEscape);
    const xcb_window_t popup = OpenPopup();
    Shot shot;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr),
                                             &std::free);
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root_, 0, 0), nullptr), &std::free);
    if (geometry && at) {
      shot.origin = {at->dst_x, at->dst_y};
      shot.width = geometry->width;
      shot.height = geometry->height;
      Reply<xcb_get_image_reply_t> image(
          xcb_get_image_reply(c_,
                              xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, at->dst_x, at->dst_y, geometry->width,
                                            geometry->height, ~0u),
                              nullptr),
          &std::free);
      if (image && xcb_get_image_data_length(image.get()) >= shot.width * shot.height * 4) {
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        shot.pixels.assign(data, data + static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
      }
    }
    ClosePopup(popup, kEscape);
    EXPECT_FALSE(shot.pixels.empty()) << "the screen could not be read";
    return shot;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
  pid_t pid_ = 0;
  std::vector<xcb_keysym_t> keysyms_;
  std::uint8_t perKeycode_ = 1;
  xcb_keycode_t minKeycode_ = 8;
};

TEST_F(ProgramLens, APersonPutsTheLensOnAGrabAndDragsIt) {
  // The tree has the focus: its first window, then Grab and Image Area
  // from the pop-up menu (its first and last items).
  Press(kHome);
  Choose(kDown);
  EXPECT_FALSE(FindBand(Look())) << "a band before Image Area";
  Choose(kUp);
  const std::optional<Band> band = FindBand(Look());
  ASSERT_TRUE(band) << "no lens after Grab and Image Area";
  // 128 view pixels square at one to one; the frame runs just outside.
  EXPECT_EQ(band->Width(), 129);
  EXPECT_EQ(band->Height(), 129);

  // A drag inside moves it by as much.
  const Point centre{band->topLeft.x + 65, band->topLeft.y + 65};
  Drag(centre, {centre.x + 24, centre.y + 16});
  const std::optional<Band> moved = FindBand(Look());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->topLeft, (Point{band->topLeft.x + 24, band->topLeft.y + 16}));
  EXPECT_EQ(moved->Width(), 129);

  // Ctrl held on the right handle: both side edges go out by 10.
  const Point right{moved->bottomRight.x, moved->topLeft.y + moved->Height() / 2};
  Key(kControl, XCB_KEY_PRESS);
  Drag(right, {right.x + 10, right.y});
  Key(kControl, XCB_KEY_RELEASE);
  const std::optional<Band> wider = FindBand(Look());
  ASSERT_TRUE(wider);
  EXPECT_EQ(wider->topLeft, (Point{moved->topLeft.x - 10, moved->topLeft.y}));
  EXPECT_EQ(wider->Width(), 149);
  EXPECT_EQ(wider->Height(), 129);

  // Image Area again: the lens is gone.
  Choose(kUp);
  EXPECT_FALSE(FindBand(Look()));
}

}  // namespace
