#include "tests/support/WindowsFixture.h"

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/qt/Application.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/QtWindows.h"

namespace vitrine::testing {

namespace {}  // namespace

std::string WindowsFixture::TextProperty(xcb_window_t window, const std::string& name) {
  xcb_connection_t* c = client_.get();
  xcb::Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, client_.Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!reply || reply->format != 8) return {};
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return {bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

bool WindowsFixture::ActivateOther(xcb_window_t window) {
  client_.RequestActivation(window);
  return QTest::qWaitFor([&] { return !Application().Active() && ActiveWindow() == window; }, kFocusBoundMs);
}

xcb_window_t WindowsFixture::InputFocus() {
  xcb::Owned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(client_.get(), xcb_get_input_focus(client_.get()), nullptr));
  return reply ? reply->focus : 0;
}

std::vector<xcb_atom_t> WindowsFixture::NetWmState(xcb_window_t window) {
  return Property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
}

bool WindowsFixture::Above(xcb_window_t window) {
  const auto states = NetWmState(window);
  return std::find(states.begin(), states.end(), client_.Atom("_NET_WM_STATE_ABOVE")) != states.end();
}

std::vector<xcb_window_t> WindowsFixture::Stacking() {
  return Property(client_.Root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

bool WindowsFixture::StackedAbove(xcb_window_t upper, xcb_window_t lower) {
  const auto order = Stacking();
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

bool WindowsFixture::InputHint(xcb_window_t window) {
  const auto hints = Property(window, "WM_HINTS", XCB_ATOM_WM_HINTS);
  // Without the input flag the window manager assumes input.
  return hints.size() < 2 || (hints[0] & 1u) == 0 || hints[1] != 0;
}

bool WindowsFixture::OffersTakeFocus(xcb_window_t window) {
  const auto protocols = Property(window, "WM_PROTOCOLS", XCB_ATOM_ATOM);
  return std::find(protocols.begin(), protocols.end(), client_.Atom("WM_TAKE_FOCUS")) != protocols.end();
}

}  // namespace vitrine::testing
