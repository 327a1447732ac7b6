#include "tests/x11/TestWindows.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace vitrine::testing {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// How long the window manager may take to show a new window before the
// test gives up instead of hanging.
constexpr auto kManagerTimeout = std::chrono::seconds(20);

}  // namespace

TestWindows::TestWindows() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_) != 0) return;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem > 0) root_ = it.data->root;
}

TestWindows::~TestWindows() {
  if (Ok()) {
    for (const xcb_window_t window : managed_) Withdraw(window);
  }
  xcb_disconnect(connection_);
}

bool TestWindows::Ok() const { return xcb_connection_has_error(connection_) == 0 && root_ != 0; }

xcb_window_t TestWindows::Create(xcb_window_t parent, const Shape& shape) {
  const xcb_window_t window = xcb_generate_id(connection_);
  // Value order follows the mask bits: back pixel, override redirect, event mask.
  const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
  const std::uint32_t values[] = {
      0x336699u, shape.overrideRedirect ? 1u : 0u,
      shape.events ? std::uint32_t{XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY} : 0u};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, shape.width, shape.height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask, values);
  return window;
}

xcb_atom_t TestWindows::Atom(const std::string& name) {
  Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void TestWindows::SetNetWmName(xcb_window_t window, std::string_view bytes) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

void TestWindows::SetWmName(xcb_window_t window, std::string_view bytes, const std::string& type) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, Atom(type), 8,
                      static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

void TestWindows::Map(xcb_window_t window) { xcb_map_window(connection_, window); }

template <typename Done>
bool TestWindows::WaitFor(Done done) {
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + kManagerTimeout;
  while (!done()) {
    if (xcb_connection_has_error(connection_) != 0) return false;
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      Take(event);
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  return true;
}

bool TestWindows::MapManaged(xcb_window_t window) {
  managed_.push_back(window);
  xcb_map_window(connection_, window);
  // The window manager reparents the window into its frame and maps both;
  // the first Expose comes once the window is really on the screen.
  return WaitFor([&] { return exposed_.count(window) != 0; });
}

void TestWindows::Withdraw(xcb_window_t window) {
  released_.erase(window);
  xcb_unmap_window(connection_, window);
  // ICCCM: a client withdraws its window with a synthetic UnmapNotify to
  // the root as well.
  xcb_unmap_notify_event_t notify{};
  notify.response_type = XCB_UNMAP_NOTIFY;
  notify.event = root_;
  notify.window = window;
  xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&notify));
  WaitFor([&] { return released_.count(window) != 0; });
}

void TestWindows::Destroy(xcb_window_t window) { xcb_destroy_window(connection_, window); }

void TestWindows::Raise(xcb_window_t window) {
  const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

void TestWindows::Lower(xcb_window_t window) {
  const std::uint32_t mode = XCB_STACK_MODE_BELOW;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

bool TestWindows::Sync() {
  const int before = errors_;
  Owned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  // Errors of requests without a reply arrive as events, ahead of the reply.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) Take(event);
  return reply != nullptr && errors_ == before;
}

void TestWindows::Take(xcb_generic_event_t* event) {
  Owned<xcb_generic_event_t> owned(event);
  const auto type = event->response_type & 0x7F;
  if (type == 0) ++errors_;
  if (type == XCB_EXPOSE) exposed_.insert(reinterpret_cast<xcb_expose_event_t*>(event)->window);
  if (type == XCB_REPARENT_NOTIFY) {
    const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
    if (reparent->parent == root_) released_.insert(reparent->window);
  }
}

}  // namespace vitrine::testing
