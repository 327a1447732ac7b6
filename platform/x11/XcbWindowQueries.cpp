#include "platform/x11/XcbWindowQueries.h"

#include <poll.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/x11/XcbReply.h"

namespace vitrine {

bool WindowExists(XcbConnection& connection, HWND window) {
  if (window == 0) return false;
  xcb_connection_t* c = connection.get();
  return static_cast<bool>(xcb::Fetch(c, xcb_get_geometry(c, window), xcb_get_geometry_reply));
}

bool WindowShown(XcbConnection& connection, HWND window) {
  if (window == 0) return false;
  xcb_connection_t* c = connection.get();
  const auto attributes = xcb::Fetch(c, xcb_get_window_attributes(c, window), xcb_get_window_attributes_reply);
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

HWND ActiveWindow(XcbConnection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_atom_t active = connection.Atom("_NET_ACTIVE_WINDOW");
  if (active == XCB_ATOM_NONE) return 0;
  const auto reply =
      xcb::Fetch(c, xcb_get_property(c, 0, connection.DefaultScreen()->root, active, XCB_ATOM_WINDOW, 0, 1),
                 xcb_get_property_reply);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.reply.get()) < 4) return 0;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.reply.get()));
}

HWND OutermostWindow(XcbConnection& connection, HWND window) {
  xcb_connection_t* c = connection.get();
  HWND current = window;
  // One step a level: a window's parent is known only by asking for it.
  for (;;) {
    const auto tree = xcb::Fetch(c, xcb_query_tree(c, current), xcb_query_tree_reply);
    if (!tree) return 0;
    if (tree->parent == XCB_WINDOW_NONE) return current;  // a root window itself
    if (tree->parent == tree->root) return current;
    current = tree->parent;
  }
}

double ScreenDotsPerInch(XcbConnection& connection) {
  const xcb_screen_t* screen = connection.DefaultScreen();
  if (screen == nullptr || screen->width_in_millimeters == 0) return 0;
  return screen->width_in_pixels * 25.4 / screen->width_in_millimeters;
}

bool WindowRedirected(XcbConnection& connection, HWND window) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
  if (ext == nullptr || ext->present == 0 || window == 0) return false;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  if (!xcb::Check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap))) return false;
  xcb_free_pixmap(c, pixmap);
  return true;
}

bool WhollyInView(XcbConnection& connection, HWND outermost) {
  xcb_connection_t* c = connection.get();
  const auto geometry = xcb::Fetch(c, xcb_get_geometry(c, outermost), xcb_get_geometry_reply);
  if (!geometry) return false;
  const auto tree = xcb::Fetch(c, xcb_query_tree(c, geometry->root), xcb_query_tree_reply);
  if (!tree) return false;
  const xcb_screen_t* screen = connection.ScreenOf(outermost);
  if (screen == nullptr) return false;
  // Outer rectangles, borders included, in root pixels.
  struct Box {
    int left, top, right, bottom;
  };
  const auto box = [](const xcb_get_geometry_reply_t& g) {
    const int border = g.border_width;
    return Box{g.x, g.y, g.x + g.width + 2 * border, g.y + g.height + 2 * border};
  };
  const Box self = box(*geometry.reply);
  if (self.left < 0 || self.top < 0 || self.right > screen->width_in_pixels || self.bottom > screen->height_in_pixels) {
    return false;
  }
  // Children come bottom first: those after the window lie above it.
  const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
  const int count = xcb_query_tree_children_length(tree.reply.get());
  int at = 0;
  while (at < count && children[at] != outermost) ++at;
  if (at == count) return false;
  std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_get_window_attributes_cookie_t>> above;
  for (int i = at + 1; i < count; ++i) {
    above.emplace_back(xcb_get_geometry(c, children[i]), xcb_get_window_attributes(c, children[i]));
  }
  bool covered = false;
  for (const auto& [geometryCookie, attributesCookie] : above) {
    const auto g = xcb::Fetch(c, geometryCookie, xcb_get_geometry_reply);
    const auto a = xcb::Fetch(c, attributesCookie, xcb_get_window_attributes_reply);
    if (covered || !g || !a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      continue;
    }
    const Box other = box(*g.reply);
    covered = other.left < self.right && self.left < other.right && other.top < self.bottom && self.top < other.bottom;
  }
  return !covered;
}

DrawingWatch::DrawingWatch(XcbConnection& connection, HWND window) : connection_(connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (ext == nullptr || ext->present == 0 || window == 0) return;
  if (!xcb::Fetch(c, xcb_damage_query_version(c, 1, 1), xcb_damage_query_version_reply)) return;
  const xcb_damage_damage_t damage = xcb_generate_id(c);
  if (!xcb::Check(c, xcb_damage_create_checked(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY))) return;
  damage_ = damage;
  firstEvent_ = ext->first_event;
}

DrawingWatch::~DrawingWatch() {
  if (damage_ == 0) return;
  xcb_connection_t* c = connection_.get();
  xcb::Check(c, xcb_damage_destroy_checked(c, damage_));
}

void DrawingWatch::WaitUntilQuiet(int quietMs, int limitMs) {
  if (damage_ == 0) return;
  xcb_connection_t* c = connection_.get();
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  // Each notice is taken back at once, so the next drawing sends another.
  xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
  xcb_flush(c);
  auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == firstEvent_ + XCB_DAMAGE_NOTIFY) {
        quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
        xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
        xcb_flush(c);
      }
      std::free(event);
    }
    const auto now = Clock::now();
    const auto until = std::min(quietUntil, end);
    if (now >= until || xcb_connection_has_error(c) != 0) return;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    poll(&fd, 1, static_cast<int>(left) + 1);
  }
}

}  // namespace vitrine
