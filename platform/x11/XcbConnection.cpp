#include "platform/x11/XcbConnection.h"

#include <xcb/xcb.h>

#include "platform/x11/XcbReply.h"

namespace vitrine {

std::unique_ptr<XcbConnection> XcbConnection::Open(const char* displayName) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
    if (connection != nullptr) xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<XcbConnection>(new XcbConnection(connection, screenNumber));
}

XcbConnection::XcbConnection(xcb_connection_t* connection, int screenNumber) : connection_(connection) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screenNumber || defaultScreen_ == nullptr) defaultScreen_ = it.data;
    if (i == screenNumber) break;
  }
}

XcbConnection::~XcbConnection() { xcb_disconnect(connection_); }

xcb_screen_t* XcbConnection::ScreenOf(HWND window) const {
  if (window == 0) return defaultScreen_;
  auto geometry = xcb::Fetch(connection_, xcb_get_geometry(connection_, window), xcb_get_geometry_reply);
  if (!geometry) return defaultScreen_;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem > 0; xcb_screen_next(&it)) {
    if (it.data->root == geometry->root) return it.data;
  }
  return defaultScreen_;
}

std::uint32_t XcbConnection::Atom(const std::string& name) {
  if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  auto reply =
      xcb::Fetch(connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                 xcb_intern_atom_reply);
  const std::uint32_t atom = reply ? reply->atom : 0;
  if (atom != 0) atoms_.emplace(name, atom);
  return atom;
}

}  // namespace vitrine
