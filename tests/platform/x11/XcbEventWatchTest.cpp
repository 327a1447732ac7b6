// The event watch on the test's X server, against a generator client that
// makes a known sequence of events on a window of its own.
#include "platform/x11/XcbEventWatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// A bound on any one wait for the server; reached only when it is broken.
constexpr int kWaitMs = 10000;

// The generator: another program's connection, making windows and events.
class Generator {
 public:
  Generator() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
  ~Generator() { xcb_disconnect(c_); }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  xcb_connection_t* get() const { return c_; }
  xcb_window_t Root() const { return root_; }
  // An unmapped window, placed exactly (no window manager takes it).
  xcb_window_t Create(xcb_window_t parent, int x, int y, int width, int height) {
    const xcb_window_t w = xcb_generate_id(c_);
    const std::uint32_t values[] = {1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    return w;
  }
  xcb_atom_t Atom(const char* name) {
    xcb::Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  void Sync() {
    xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_;
};

// Drains `watch` until `done` holds for what it gave, waiting on its
// descriptor (the server), boundedly.
bool DrainUntil(WindowEventWatch& watch, std::vector<WindowEvent>& events,
                const std::function<bool(const std::vector<WindowEvent>&)>& done) {
  for (;;) {
    const bool more = watch.Drain(events);
    if (done(events)) return true;
    if (watch.Over()) return false;
    if (more) continue;
    pollfd fd{watch.Descriptor(), POLLIN, 0};
    if (poll(&fd, 1, kWaitMs) <= 0) return false;
  }
}

struct Seen {
  WindowEventKind kind;
  xcb_window_t eventWindow;
  xcb_window_t window;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << static_cast<int>(s.kind) << ", 0x" << std::hex << s.eventWindow << ", 0x" << s.window << std::dec
            << "}";
}

std::vector<Seen> Kinds(const std::vector<WindowEvent>& events) {
  std::vector<Seen> seen;
  for (const WindowEvent& e : events) seen.push_back({e.kind, e.eventWindow, e.window});
  return seen;
}

bool Has(const std::vector<WindowEvent>& events, WindowEventKind kind, xcb_window_t window) {
  for (const WindowEvent& e : events) {
    if (e.kind == kind && e.window == window) return true;
  }
  return false;
}

TEST(XcbEventWatch, TellsTheGeneratorsSequenceInOrderNoneLostAndEndsWithTheWindow) {
  Generator g;
  const xcb_window_t watched = g.Create(g.Root(), 10, 10, 200, 150);
  const xcb_atom_t note = g.Atom("VITRINE_TEST_NOTE");
  const xcb_atom_t title = g.Atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = g.Atom("UTF8_STRING");
  xcb_change_property(g.get(), XCB_PROP_MODE_REPLACE, watched, title, utf8, 8, 7, "watched");
  g.Sync();
  const auto watch = WatchXcbWindowEvents("", watched, /*includeChildren=*/true);
  ASSERT_TRUE(watch);
  std::vector<WindowEvent> events;

  const xcb_window_t child = g.Create(watched, 1, 2, 30, 20);
  g.Sync();
  // Once the watch has heard of the child, the child's own children are told too.
  ASSERT_TRUE(DrainUntil(*watch, events, [&](const auto& e) { return Has(e, WindowEventKind::kCreate, child); }));
  const xcb_window_t grandchild = g.Create(child, 0, 0, 5, 5);
  xcb_map_window(g.get(), child);
  const std::uint32_t place[] = {40, 50, 60, 70};
  xcb_configure_window(g.get(), child,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       place);
  xcb_change_property(g.get(), XCB_PROP_MODE_REPLACE, watched, note, XCB_ATOM_STRING, 8, 5, "hello");
  g.Sync();
  // The value is read once the event is in: here, before it is changed again.
  ASSERT_TRUE(DrainUntil(*watch, events, [&](const auto& e) { return Has(e, WindowEventKind::kProperty, watched); }));
  const xcb_window_t stranger = g.Create(g.Root(), 0, 0, 8, 8);
  xcb_reparent_window(g.get(), stranger, watched, 3, 4);
  xcb_unmap_window(g.get(), child);
  xcb_destroy_window(g.get(), child);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = watched;
  message.type = note;
  message.data.data32[0] = 12345;
  xcb_send_event(g.get(), 0, watched, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
  xcb_destroy_window(g.get(), watched);
  g.Sync();
  ASSERT_TRUE(DrainUntil(*watch, events, [&](const auto&) { return watch->Over(); }));

  using K = WindowEventKind;
  const std::vector<Seen> expected = {
      {K::kCreate, watched, child},          {K::kCreate, child, grandchild},  {K::kMap, watched, child},
      {K::kConfigure, watched, child},       {K::kProperty, watched, watched}, {K::kReparent, watched, stranger},
      {K::kUnmap, watched, child},           {K::kDestroy, child, grandchild}, {K::kDestroy, watched, child},
      {K::kClientMessage, watched, watched}, {K::kDestroy, watched, stranger}, {K::kDestroy, watched, watched},
      {K::kEnded, watched, watched},
  };
  EXPECT_EQ(Kinds(events), expected);
  ASSERT_EQ(events.size(), expected.size());
  EXPECT_TRUE(watch->Over());
  EXPECT_EQ(watch->Descriptor(), -1);

  EXPECT_EQ(events[3].x, 40);
  EXPECT_EQ(events[3].height, 70u);
  EXPECT_EQ(events[4].atomName, "VITRINE_TEST_NOTE");
  EXPECT_EQ(events[4].value.type, "STRING");
  EXPECT_EQ(std::string(events[4].value.bytes.begin(), events[4].value.bytes.end()), "hello");
  EXPECT_EQ(events[4].caption, "watched");
  EXPECT_EQ(events[5].parent, watched);
  EXPECT_EQ(events[9].atomName, "VITRINE_TEST_NOTE");
  EXPECT_TRUE(events[9].synthetic);
  std::uint32_t first = 0;
  std::memcpy(&first, events[9].data.data(), sizeof first);
  EXPECT_EQ(first, 12345u);
  EXPECT_EQ(events.back().ended, WatchEnd::kDestroyed);
  EXPECT_EQ(events.back().caption, "watched");
}

TEST(XcbEventWatch, WithoutChildrenTheSubwindowsStructureIsNotTold) {
  Generator g;
  const xcb_window_t watched = g.Create(g.Root(), 0, 0, 50, 50);
  g.Sync();
  const auto watch = WatchXcbWindowEvents("", watched, /*includeChildren=*/false);
  ASSERT_TRUE(watch);
  const xcb_window_t child = g.Create(watched, 0, 0, 5, 5);
  xcb_map_window(g.get(), child);
  xcb_destroy_window(g.get(), child);
  xcb_destroy_window(g.get(), watched);
  g.Sync();
  std::vector<WindowEvent> events;
  ASSERT_TRUE(DrainUntil(*watch, events, [&](const auto&) { return watch->Over(); }));
  using K = WindowEventKind;
  EXPECT_EQ(Kinds(events), (std::vector<Seen>{{K::kDestroy, watched, watched}, {K::kEnded, watched, watched}}));
}

TEST(XcbEventWatch, AWindowThatDoesNotExistEndsTheWatchAtOnce) {
  Generator g;
  const xcb_window_t gone = g.Create(g.Root(), 0, 0, 4, 4);
  xcb_destroy_window(g.get(), gone);
  g.Sync();
  const auto watch = WatchXcbWindowEvents("", gone, false);
  ASSERT_TRUE(watch);
  std::vector<WindowEvent> events;
  watch->Drain(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, WindowEventKind::kEnded);
  EXPECT_EQ(events[0].ended, WatchEnd::kMissing);
  EXPECT_TRUE(watch->Over());
}

// Only one client may select button presses, substructure redirection or
// resize redirection on a window: the watched program (or its window
// manager) still can while the watch runs.
TEST(XcbEventWatch, LeavesTheExclusiveMasksToTheWatchedProgram) {
  Generator g;
  const xcb_window_t watched = g.Create(g.Root(), 0, 0, 20, 20);
  g.Sync();
  const auto watch = WatchXcbWindowEvents("", watched, true);
  ASSERT_TRUE(watch);
  Generator owner;
  for (const std::uint32_t mask :
       {XCB_EVENT_MASK_BUTTON_PRESS, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, XCB_EVENT_MASK_RESIZE_REDIRECT}) {
    xcb::Owned<xcb_generic_error_t> error(xcb_request_check(
        owner.get(), xcb_change_window_attributes_checked(owner.get(), watched, XCB_CW_EVENT_MASK, &mask)));
    EXPECT_EQ(error, nullptr) << "mask " << mask;
  }
  // The watch on the root too leaves the window manager its redirection.
  const auto rootWatch = WatchXcbWindowEvents("", g.Root(), true);
  ASSERT_TRUE(rootWatch);
  std::vector<WindowEvent> events;
  rootWatch->Drain(events);
  EXPECT_FALSE(rootWatch->Over());
  xcb_destroy_window(g.get(), watched);
  g.Sync();
}

}  // namespace
}  // namespace vitrine
