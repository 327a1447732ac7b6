#include "tests/support/TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/x11/XcbReply.h"
#include "tests/support/EventWait.h"

namespace vitrine::testing {

namespace {

using xcb::Fetch;
using xcb::Owned;

// WM_STATE values (ICCCM 4.1.3.1).
constexpr std::int64_t kNormalState = 1;
constexpr std::int64_t kIconicState = 3;

}  // namespace

TestClient::TestClient() {
  int screenNumber = 0;
  c_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c_) != 0) {
    ADD_FAILURE() << "no X server on DISPLAY";
    return;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    ADD_FAILURE() << "no screen " << screenNumber << " on DISPLAY";
    return;
  }
  screen_ = it.data;
  for (auto depth = xcb_screen_allowed_depths_iterator(screen_); depth.rem > 0; xcb_depth_next(&depth)) {
    if (depth.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        argbVisual_ = v.data->visual_id;
        break;
      }
    }
  }
  if (argbVisual_ != 0) {
    argbColormap_ = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, argbColormap_, screen_->root, argbVisual_);
  }
  wmStateAtom_ = Atom("WM_STATE");
  frameExtentsAtom_ = Atom("_NET_FRAME_EXTENTS");
}

TestClient::~TestClient() {
  if (Ok()) {
    // The probe of SyncWithWindowManager stays for the last round trip
    // through the window manager; it goes with the connection.
    for (const xcb_window_t w : topLevel_) {
      if (w != probe_) xcb_destroy_window(c_, w);
    }
    // A window destroyed with its parent, or by the test, is refused here:
    // no matter.
    (void)Sync();
    if (managedAny_) SyncWithWindowManager();
  }
  xcb_disconnect(c_);
}

bool TestClient::Ok() const { return xcb_connection_has_error(c_) == 0 && screen_ != nullptr; }

xcb_window_t TestClient::Root() const { return screen_ != nullptr ? screen_->root : xcb_window_t{XCB_WINDOW_NONE}; }

xcb_atom_t TestClient::Atom(const std::string& name) {
  auto reply =
      Fetch(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), xcb_intern_atom_reply);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t TestClient::Create(const WindowSpec& shape) {
  const xcb_window_t window = xcb_generate_id(c_);
  const xcb_window_t parent = shape.parent != XCB_WINDOW_NONE ? shape.parent : Root();
  const std::uint32_t events =
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  const std::uint32_t overrideRedirect = parent == Root() && !shape.managed ? 1u : 0u;
  // Values in the order of their mask bits.
  std::vector<std::uint32_t> values{kBackground, kBorder, overrideRedirect, events};
  std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
  std::uint8_t depth = XCB_COPY_FROM_PARENT;
  xcb_visualid_t visual = XCB_COPY_FROM_PARENT;
  if (shape.argb) {
    values.push_back(argbColormap_);
    mask |= XCB_CW_COLORMAP;
    depth = 32;
    visual = argbVisual_;
  }
  xcb_create_window(c_, depth, window, parent, static_cast<std::int16_t>(shape.x), static_cast<std::int16_t>(shape.y),
                    static_cast<std::uint16_t>(shape.width), static_cast<std::uint16_t>(shape.height),
                    static_cast<std::uint16_t>(shape.borderWidth), XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask,
                    values.data());
  if (parent == Root()) topLevel_.push_back(window);
  return window;
}

void TestClient::SetNetWmName(xcb_window_t window, std::string_view bytes) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

void TestClient::SetWmName(xcb_window_t window, std::string_view bytes, const std::string& type) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, Atom(type), 8,
                      static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

void TestClient::Map(xcb_window_t window) { xcb_map_window(c_, window); }

bool TestClient::MapAndWait(xcb_window_t window) {
  exposed_.erase(window);
  xcb_map_window(c_, window);
  return WaitFor([&] { return exposed_.count(window) != 0; }, "Expose");
}

bool TestClient::MapManaged(xcb_window_t window) {
  managedAny_ = true;
  exposed_.erase(window);
  wmState_.erase(window);
  xcb_map_window(c_, window);
  // The window manager reparents the window into its frame, sets WM_STATE
  // and maps both; the first Expose comes once the window is really shown.
  return WaitFor(
      [&] {
        const auto state = wmState_.find(window);
        return state != wmState_.end() && state->second == kNormalState && exposed_.count(window) != 0;
      },
      "WM_STATE Normal and Expose");
}

bool TestClient::UnmapAndWait(xcb_window_t window) {
  unmapped_.erase(window);
  xcb_unmap_window(c_, window);
  return WaitFor([&] { return unmapped_.count(window) != 0; }, "UnmapNotify");
}

void TestClient::WatchPointerGrab(xcb_window_t window) {
  grabbedAway_.erase(window);
  const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_LEAVE_WINDOW;
  xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &events);
}

bool TestClient::WaitForPointerGrab(xcb_window_t window) {
  return WaitFor([&] { return grabbedAway_.count(window) != 0; }, "LeaveNotify of a pointer grab");
}

xcb_window_t TestClient::ProgramWindow(int pid) {
  const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
  const auto list = Fetch(c_, xcb_get_property(c_, 0, Root(), Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
                          xcb_get_property_reply);
  if (!list || list->format != 32) return XCB_WINDOW_NONE;
  const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(list.reply.get()));
  const int count = xcb_get_property_value_length(list.reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    const auto owner =
        Fetch(c_, xcb_get_property(c_, 0, clients[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), xcb_get_property_reply);
    if (!owner || owner->format != 32 || xcb_get_property_value_length(owner.reply.get()) < 4) continue;
    std::uint32_t value;
    std::memcpy(&value, xcb_get_property_value(owner.reply.get()), 4);
    if (value == static_cast<std::uint32_t>(pid)) return clients[i];
  }
  return XCB_WINDOW_NONE;
}

bool TestClient::PingProgram(xcb_window_t programWindow) {
  // The answer is sent to the root for its structure listeners (Qt) or its
  // substructure listeners (EWMH's word), for this wait.
  const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, Root(), XCB_CW_EVENT_MASK, &rootEvents);
  static std::uint32_t stamp = 0;
  const std::uint32_t sent = ++stamp;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = programWindow;
  message.type = Atom("WM_PROTOCOLS");
  pingAtom_ = Atom("_NET_WM_PING");
  message.data.data32[0] = pingAtom_;
  message.data.data32[1] = sent;
  message.data.data32[2] = programWindow;
  xcb_send_event(c_, 0, programWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  const bool answered = WaitFor([&] { return pingsAnswered_ == sent; }, "the program's answer to _NET_WM_PING");
  const std::uint32_t none = 0;
  xcb_change_window_attributes(c_, Root(), XCB_CW_EVENT_MASK, &none);
  return answered;
}

void TestClient::SendToRoot(const xcb_client_message_event_t& message) {
  xcb_send_event(c_, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

bool TestClient::IconifyAndWait(xcb_window_t window) {
  wmState_.erase(window);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("WM_CHANGE_STATE");
  message.data.data32[0] = kIconicState;
  SendToRoot(message);
  return WaitFor(
      [&] {
        const auto state = wmState_.find(window);
        return state != wmState_.end() && state->second == kIconicState;
      },
      "WM_STATE Iconic");
}

void TestClient::RequestActivation(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("_NET_ACTIVE_WINDOW");
  // EWMH source indication 2: a pager, which stands for the user's choice,
  // so no focus-stealing prevention holds it back.
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  SendToRoot(message);
  xcb_flush(c_);
}

void TestClient::Destroy(xcb_window_t window) {
  xcb_destroy_window(c_, window);
  topLevel_.erase(std::remove(topLevel_.begin(), topLevel_.end(), window), topLevel_.end());
  EXPECT_TRUE(Sync()) << "the server refused to destroy window " << window;
}

void TestClient::Raise(xcb_window_t window) {
  const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

void TestClient::Lower(xcb_window_t window) {
  const std::uint32_t mode = XCB_STACK_MODE_BELOW;
  xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

void TestClient::Draw(xcb_window_t window, const Bitmap32& picture) {
  auto geometry = Fetch(c_, xcb_get_geometry(c_, window), xcb_get_geometry_reply);
  ASSERT_TRUE(geometry) << "no window " << window << " to draw in";
  const std::uint8_t depth = geometry->depth;
  const xcb_gcontext_t gc = xcb_generate_id(c_);
  xcb_create_gc(c_, gc, window, 0, nullptr);
  // Rows as the server lays them out for the window's depth.
  const std::size_t bytesPerPixel = depth == 16 ? 2 : 4;
  const std::size_t rowBytes = (static_cast<std::size_t>(picture.Width()) * bytesPerPixel + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
    if (bytesPerPixel == 4) {
      std::memcpy(row, picture.ScanLine(y), static_cast<std::size_t>(picture.Width()) * 4);
      continue;
    }
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      const auto value = static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
      row[2 * x] = static_cast<std::uint8_t>(value & 0xFF);
      row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  // Bands that fit in one request.
  const std::size_t limit = std::size_t{xcb_get_maximum_request_length(c_)} * 4 - 64;
  const int rowsPerBand = std::max(1, static_cast<int>(limit / rowBytes));
  for (int top = 0; top < picture.Height(); top += rowsPerBand) {
    const int count = std::min(rowsPerBand, picture.Height() - top);
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(picture.Width()),
                  static_cast<std::uint16_t>(count), 0, static_cast<std::int16_t>(top), 0, depth,
                  static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(count)),
                  rows.data() + rowBytes * static_cast<std::size_t>(top));
  }
  xcb_free_gc(c_, gc);
  EXPECT_TRUE(Sync()) << "the server refused to draw in window " << window;
}

xcb_window_t TestClient::Parent(xcb_window_t window) {
  auto tree = Fetch(c_, xcb_query_tree(c_, window), xcb_query_tree_reply);
  return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
}

bool TestClient::Sync() {
  auto reply = Fetch(c_, xcb_get_input_focus(c_), xcb_get_input_focus_reply);
  // Errors of requests without a reply arrive as events, ahead of the reply.
  while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c_)) {
    const Owned<xcb_generic_event_t> owned(event);
    Take(*event);
  }
  const bool clean = errors_ == errorsAtLastSync_;
  errorsAtLastSync_ = errors_;
  return reply && clean;
}

bool TestClient::SyncWithWindowManager() {
  // EWMH: the window manager answers a request for the frame extents of a
  // window it does not manage by setting _NET_FRAME_EXTENTS on it. It
  // handles events in order, so by then it has handled the earlier ones.
  if (probe_ == XCB_WINDOW_NONE) probe_ = Create({.managed = true});
  frameExtentsSet_ = false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = probe_;
  message.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
  SendToRoot(message);
  return WaitFor([&] { return frameExtentsSet_; }, "_NET_FRAME_EXTENTS from the window manager");
}

bool TestClient::WaitFor(const std::function<bool()>& done, const char* what) {
  xcb_flush(c_);
  if (done()) return true;
  return WaitForEvent(
      c_,
      [&](const xcb_generic_event_t& event) {
        Take(event);
        return done();
      },
      what);
}

bool TestClient::HasWindowManager() {
  const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  auto reply = Fetch(c_, xcb_get_property(c_, 0, Root(), check, XCB_ATOM_WINDOW, 0, 1), xcb_get_property_reply);
  return reply && reply->format == 32 && xcb_get_property_value_length(reply.reply.get()) >= 4;
}

std::int64_t TestClient::ReadWmState(xcb_window_t window) {
  auto reply = Fetch(c_, xcb_get_property(c_, 0, window, wmStateAtom_, wmStateAtom_, 0, 2), xcb_get_property_reply);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.reply.get()) < 4) return -1;
  std::uint32_t value;
  std::memcpy(&value, xcb_get_property_value(reply.reply.get()), 4);
  return value;
}

void TestClient::Take(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case 0:
      ++errors_;
      break;
    case XCB_EXPOSE:
      exposed_.insert(reinterpret_cast<const xcb_expose_event_t&>(event).window);
      break;
    case XCB_UNMAP_NOTIFY:
      unmapped_.insert(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
      break;
    case XCB_CLIENT_MESSAGE: {
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (message.format == 32 && message.data.data32[0] == pingAtom_) pingsAnswered_ = message.data.data32[1];
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      const auto& leave = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
      if (leave.mode == XCB_NOTIFY_MODE_GRAB) grabbedAway_.insert(leave.event);
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (property.atom == wmStateAtom_) wmState_[property.window] = ReadWmState(property.window);
      if (property.atom == frameExtentsAtom_ && property.window == probe_) frameExtentsSet_ = true;
      break;
    }
    default:
      break;
  }
}

}  // namespace vitrine::testing
