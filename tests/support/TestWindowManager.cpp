#include "tests/support/TestWindowManager.h"

#include "platform/x11/XcbReply.h"

namespace vitrine::testing {
namespace {

using xcb::Owned;

constexpr int kBorder = 4;
constexpr int kTitle = 18;
constexpr std::uint32_t kNormalState = 1;

}  // namespace

TestWindowManager::TestWindowManager() : c_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(c_) != 0) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  root_ = screen->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  Owned<xcb_generic_error_t> error(
      xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask)));
  if (error) return;

  check_ = xcb_generate_id(c_);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, check_, root_, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  const std::string name = "Vitrine test WM";
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check_, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                      static_cast<std::uint32_t>(name.size()), name.data());
  xcb_map_window(c_, check_);
  Sync();
  ok_ = true;
}

TestWindowManager::~TestWindowManager() { xcb_disconnect(c_); }

xcb_atom_t TestWindowManager::Atom(const std::string& name) {
  Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void TestWindowManager::Sync() {
  Owned<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

void TestWindowManager::Settle() {
  // After a round trip every event the server made before it has arrived;
  // handling them can make more (an unmap of our own), hence the loop.
  for (;;) {
    Sync();
    bool handled = false;
    while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c_)) {
      Owned<xcb_generic_event_t> event(raw);
      handled = true;
      const auto type = event->response_type & 0x7F;
      if (type == XCB_MAP_REQUEST) {
        const auto* request = reinterpret_cast<const xcb_map_request_event_t*>(raw);
        if (frames_.count(request->window) == 0) {
          Frame(request->window);
        } else {
          // Mapped again after withdrawing: back into its frame.
          xcb_map_window(c_, request->window);
          xcb_map_window(c_, frames_[request->window].front());
        }
      } else if (type == XCB_UNMAP_NOTIFY) {
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(raw);
        // The client's own unmap, heard on the client itself.
        if (unmap->event == unmap->window && frames_.count(unmap->window) != 0) Withdrawn(unmap->window);
      }
    }
    if (!handled) return;
  }
}

xcb_window_t TestWindowManager::Decorated(xcb_window_t parent, int x, int y, int width, int height) {
  const xcb_window_t frame = xcb_generate_id(c_);
  const std::uint32_t background = 0x404040;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, frame, parent, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
  nonClient_.push_back(frame);
  const auto part = [&](xcb_window_t in, int px, int py, int pw, int ph) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, in, static_cast<std::int16_t>(px), static_cast<std::int16_t>(py),
                      static_cast<std::uint16_t>(pw), static_cast<std::uint16_t>(ph), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
    xcb_map_window(c_, w);
    nonClient_.push_back(w);
    return w;
  };
  const xcb_window_t title = part(frame, 0, 0, width, kTitle);
  part(title, width - 2 * kTitle, 1, kTitle - 2, kTitle - 2);  // the buttons
  part(title, width - kTitle, 1, kTitle - 2, kTitle - 2);
  part(frame, 0, kTitle, kBorder, height - kTitle);  // the borders
  part(frame, width - kBorder, kTitle, kBorder, height - kTitle);
  part(frame, 0, height - kBorder, width, kBorder);
  return frame;
}

void TestWindowManager::Frame(xcb_window_t client) {
  Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, client), nullptr));
  if (!geometry) return;
  const int depth = depths_.count(client) != 0 ? depths_[client] : 1;
  int width = geometry->width;
  int height = geometry->height;
  for (int d = 0; d < depth; ++d) {
    width += 2 * kBorder;
    height += kTitle + kBorder;
  }
  std::vector<xcb_window_t>& frames = frames_[client];
  xcb_window_t parent = root_;
  int x = geometry->x;
  int y = geometry->y;
  for (int d = 0; d < depth; ++d) {
    frames.push_back(Decorated(parent, x, y, width, height));
    parent = frames.back();
    x = kBorder;
    y = kTitle;
    width -= 2 * kBorder;
    height -= kTitle + kBorder;
  }
  const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, client, XCB_CW_EVENT_MASK, &structure);
  xcb_reparent_window(c_, client, parent, kBorder, kTitle);
  const std::uint32_t state[] = {kNormalState, XCB_WINDOW_NONE};
  const xcb_atom_t wmState = Atom("WM_STATE");
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, state);
  xcb_map_window(c_, client);
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) xcb_map_window(c_, *it);
  clients_.push_back(client);
  PublishClientList();
}

void TestWindowManager::Withdrawn(xcb_window_t client) {
  xcb_delete_property(c_, client, Atom("WM_STATE"));
  xcb_unmap_window(c_, frames_[client].front());
  std::erase(clients_, client);
  PublishClientList();
}

void TestWindowManager::AnnounceClientList() {
  announce_ = true;
  const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  for (const xcb_window_t w : {root_, check_}) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, check, XCB_ATOM_WINDOW, 32, 1, &check_);
  }
  PublishClientList();
}

void TestWindowManager::PublishClientList() {
  if (announce_) SetClientList(clients_);
}

void TestWindowManager::SetClientList(const std::vector<xcb_window_t>& clients) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                      static_cast<std::uint32_t>(clients.size()), clients.data());
  Sync();
}

void TestWindowManager::LeaveStaleCheck() {
  xcb_delete_property(c_, check_, Atom("_NET_SUPPORTING_WM_CHECK"));
  Sync();
}

std::vector<xcb_window_t> TestWindowManager::FramesOf(xcb_window_t client) const {
  const auto it = frames_.find(client);
  return it == frames_.end() ? std::vector<xcb_window_t>{} : it->second;
}

}  // namespace vitrine::testing
