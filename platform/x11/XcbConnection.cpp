#include "platform/x11/XcbConnection.h"

#include <cstring>
#include <vector>

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/x11/XcbReply.h"

namespace vitrine {

namespace {

std::string ConnectionFailure(const char* displayName, int error) {
  const std::string display = displayName != nullptr ? displayName : "";
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "\"" + display + "\" is no X display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the X server at \"" + display + "\" has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory while connecting to the X server";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "the X server at \"" + display + "\" lacks a required extension";
    default:
      return "cannot connect to the X server at \"" + display + "\"";
  }
}

}  // namespace

std::unique_ptr<XcbConnection> XcbConnection::Open(const char* displayName, std::string* reason) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
  const int error = connection == nullptr ? XCB_CONN_ERROR : xcb_connection_has_error(connection);
  if (error != 0) {
    if (connection != nullptr) xcb_disconnect(connection);
    if (reason != nullptr) {
      const char* name = displayName != nullptr ? displayName : std::getenv("DISPLAY");
      *reason = ConnectionFailure(name, error);
    }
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

void XcbConnection::InternAtoms(std::initializer_list<const char*> names) {
  std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> asked;
  for (const char* name : names) {
    if (atoms_.count(name) != 0) continue;
    asked.emplace_back(name, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
  }
  for (const auto& [name, cookie] : asked) {
    auto reply = xcb::Fetch(connection_, cookie, xcb_intern_atom_reply);
    if (reply && reply->atom != 0) atoms_.emplace(name, reply->atom);
  }
}

}  // namespace vitrine
