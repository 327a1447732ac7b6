// Where the real program's main window comes up, measured from outside: the
// window manager's frame round it, as the server has it, against the
// screen, and every place the frame took from its mapping on.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/x11/XcbReply.h"
#include "tests/support/StartedProgram.h"

namespace vitrine {
namespace {

constexpr int kWaitMs = 15000;

struct Placement {
  const char* name;
  const char* environment;  // for the program; none: the server's 96 dpi
};

// The name alone, in the tests' names.
void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class ProgramPlacement : public ::testing::TestWithParam<Placement> {
 protected:
  void SetUp() override {
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c_), 0);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    // The frames are the root's children: their mapping and every move.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    ASSERT_TRUE(xcb::Check(c_, xcb_change_window_attributes_checked(c_, screen_->root, XCB_CW_EVENT_MASK, &mask)));
    activeAtom_ = Atom("_NET_ACTIVE_WINDOW");
  }
  void TearDown() override {
    program_.reset();
    if (c_ != nullptr) xcb_disconnect(c_);
  }

  xcb_atom_t Atom(const char* name) {
    const auto reply = xcb::Fetch(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  xcb_intern_atom_reply);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::vector<std::uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const auto reply = xcb::Fetch(c_, xcb_get_property(c_, 0, window, property, type, 0, 16), xcb_get_property_reply);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply.get()));
    return {values, values + static_cast<std::size_t>(xcb_get_property_value_length(reply.reply.get())) / 4};
  }

  // The root's child that holds `window`.
  xcb_window_t FrameOf(xcb_window_t window) {
    for (;;) {
      const auto tree = xcb::Fetch(c_, xcb_query_tree(c_, window), xcb_query_tree_reply);
      if (!tree) return 0;
      if (tree->parent == screen_->root) return window;
      window = tree->parent;
    }
  }

  // Reads events until the window manager names a window of the program
  // active, noting the frames' moves meanwhile.
  xcb_window_t WaitForActiveProgramWindow() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    while (std::chrono::steady_clock::now() < end && xcb_connection_has_error(c_) == 0) {
      while (xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
        switch (event->response_type & 0x7F) {
          case XCB_CREATE_NOTIFY: {
            const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
            if (create->parent == screen_->root) places_[create->window].push_back({create->x, create->y, false});
            break;
          }
          case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            if (configure->event == screen_->root)
              places_[configure->window].push_back({configure->x, configure->y, false});
            break;
          }
          case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            std::vector<Place>& places = places_[map->window];
            if (map->event == screen_->root && !places.empty()) places.back().shown = true;
            break;
          }
          case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->atom != activeAtom_) break;
            const std::vector<std::uint32_t> active = Cardinals(screen_->root, activeAtom_, XCB_ATOM_WINDOW);
            if (active.empty() || active[0] == 0) break;
            const std::vector<std::uint32_t> pid = Cardinals(active[0], pidAtom, XCB_ATOM_CARDINAL);
            if (!pid.empty() && static_cast<pid_t>(pid[0]) == program_->Pid()) return active[0];
            break;
          }
          default:
            break;
        }
      }
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, 100);
    }
    return 0;
  }

  // A place a child of the root took, and whether it was shown there.
  struct Place {
    int x;
    int y;
    bool shown;
  };

  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
  std::unique_ptr<testing::StartedProgram> program_;
  std::map<xcb_window_t, std::vector<Place>> places_;
};

TEST_P(ProgramPlacement, TheFrameIsCentredOnTheScreenFromItsFirstAppearance) {
  std::vector<std::string> environment;
  if (GetParam().environment != nullptr) environment.emplace_back(GetParam().environment);
  program_ = std::make_unique<testing::StartedProgram>(VITRINE_PROGRAM, environment);
  ASSERT_NE(program_->Pid(), 0);
  const xcb_window_t window = WaitForActiveProgramWindow();
  ASSERT_NE(window, 0u);
  const xcb_window_t frame = FrameOf(window);
  ASSERT_NE(frame, window) << "no frame round the window";

  const auto outer = xcb::Fetch(c_, xcb_get_geometry(c_, frame), xcb_get_geometry_reply);
  ASSERT_TRUE(outer);
  const int width = outer->width + 2 * outer->border_width;
  const int height = outer->height + 2 * outer->border_width;
  const int left = outer->x;
  const int top = outer->y;
  const int right = screen_->width_in_pixels - left - width;
  const int bottom = screen_->height_in_pixels - top - height;
  // Centred to the pixel: an odd remainder goes below or to the right.
  EXPECT_LE(std::abs(left - right), 1) << left << " left, " << right << " right";
  EXPECT_LE(std::abs(top - bottom), 1) << top << " above, " << bottom << " below";
  // The frame came up where it is: the window did not jump there.
  bool shown = false;
  for (const Place& place : places_[frame]) {
    shown = shown || place.shown;
    if (!shown) continue;
    EXPECT_EQ(place.x, left);
    EXPECT_EQ(place.y, top);
  }
  EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ProgramPlacement,
                         ::testing::Values(Placement{"Dpi96", nullptr}, Placement{"Dpi120", "QT_FONT_DPI=120"}),
                         [](const ::testing::TestParamInfo<Placement>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vitrine
