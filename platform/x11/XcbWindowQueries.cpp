#include "platform/x11/XcbWindowQueries.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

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

}  // namespace vitrine
