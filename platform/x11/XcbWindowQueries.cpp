#include "platform/x11/XcbWindowQueries.h"

#include <xcb/xcb.h>

#include "platform/x11/XcbReply.h"

namespace vitrine {

bool WindowExists(XcbConnection& connection, HWND window) {
  if (window == 0) return false;
  xcb_connection_t* c = connection.get();
  return static_cast<bool>(xcb::Fetch(c, xcb_get_geometry(c, window), xcb_get_geometry_reply));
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

}  // namespace vitrine
