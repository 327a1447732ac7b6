#include "platform/x11/XcbDesktopWatch.h"

#include <xcb/xcb.h>

#include <vector>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// What the tree is made of: the children of every window (their creation,
// destruction, mapping, stacking, reparenting) and their names and WM_STATE.
constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

class XcbDesktopWatch final : public DesktopWatch {
 public:
  XcbDesktopWatch(std::unique_ptr<XcbConnection> connection, HWND applicationWindow)
      : connection_(std::move(connection)), c_(connection_->get()) {
    netName_ = connection_->Atom("_NET_WM_NAME");
    wmState_ = connection_->Atom("WM_STATE");
    const xcb_screen_t* screen = connection_->ScreenOf(applicationWindow);
    if (screen == nullptr) return;
    // Every window there is, a level at a time: one round trip a level.
    Listen({screen->root}, /*deep=*/true);
  }

  int Descriptor() const override { return xcb_connection_has_error(c_) != 0 ? -1 : xcb_get_file_descriptor(c_); }

  bool Drain() override {
    bool changed = false;
    std::vector<xcb_window_t> created;
    while (xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
      switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY:
          created.push_back(reinterpret_cast<const xcb_create_notify_event_t*>(event.get())->window);
          changed = true;
          break;
        case XCB_DESTROY_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
          changed = true;
          break;
        case XCB_PROPERTY_NOTIFY: {
          const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom;
          if (atom == XCB_ATOM_WM_NAME || (atom != 0 && (atom == netName_ || atom == wmState_))) changed = true;
          break;
        }
        default:
          // Errors for windows that vanished before they heard our wish.
          break;
      }
    }
    // A new window may have had children before it heard us: they are
    // asked once, with all the new windows of this turn together.
    if (!created.empty()) Listen(created, /*deep=*/false);
    return changed;
  }

 private:
  // Listens to `windows` and their children (down every level when `deep`,
  // else one level).
  void Listen(std::vector<xcb_window_t> windows, bool deep) {
    for (int level = 0; !windows.empty(); ++level) {
      std::vector<xcb_query_tree_cookie_t> trees;
      trees.reserve(windows.size());
      for (const xcb_window_t w : windows) {
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &kWindowEvents);
        trees.push_back(xcb_query_tree(c_, w));
      }
      std::vector<xcb_window_t> next;
      for (const auto cookie : trees) {
        auto tree = xcb::Fetch(c_, cookie, xcb_query_tree_reply);
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.reply.get()));
      }
      if (!deep) {
        for (const xcb_window_t w : next) xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &kWindowEvents);
        break;
      }
      windows = std::move(next);
    }
    xcb_flush(c_);
  }

  std::unique_ptr<XcbConnection> connection_;
  xcb_connection_t* c_;
  std::uint32_t netName_ = 0;
  std::uint32_t wmState_ = 0;
};

}  // namespace

std::unique_ptr<DesktopWatch> WatchXcbDesktop(const std::string& displayName, HWND applicationWindow) {
  auto connection = XcbConnection::Open(displayName.empty() ? nullptr : displayName.c_str());
  if (!connection) return nullptr;
  return std::make_unique<XcbDesktopWatch>(std::move(connection), applicationWindow);
}

}  // namespace vitrine
