#include "platform/x11/XcbWindowManagerHints.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {

namespace {

// WM_HINTS as the ICCCM lays it out: nine 32-bit fields, flags first.
constexpr std::uint32_t kInputHint = 1;  // InputHint: the input field is set
constexpr std::uint32_t kHintFields = 9;

std::vector<std::uint32_t> Values32(const xcb_get_property_reply_t& reply) {
  if (reply.format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(&reply));
  const auto count = static_cast<std::size_t>(xcb_get_property_value_length(&reply)) / 4;
  return {values, values + count};
}

// Checked, so that the error of a window gone meanwhile comes back here
// instead of waiting in the event queue of a connection whose events nobody
// reads. The checks are a round trip: the server has done the changes when
// this returns.
void ConsumeErrors(xcb_connection_t* c, const std::vector<xcb_void_cookie_t>& changes) {
  for (const xcb_void_cookie_t change : changes) xcb::Check(c, change);
}

}  // namespace

void RefuseFocus(XcbConnection& connection, HWND window) {
  xcb_connection_t* c = connection.get();
  const xcb_atom_t protocolsAtom = connection.Atom("WM_PROTOCOLS");
  const xcb_atom_t takeFocus = connection.Atom("WM_TAKE_FOCUS");
  const auto hintsCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields);
  const auto protocolsCookie = xcb_get_property(c, 0, window, protocolsAtom, XCB_ATOM_ATOM, 0, 64);
  const auto hints = xcb::Fetch(c, hintsCookie, xcb_get_property_reply);
  const auto protocols = xcb::Fetch(c, protocolsCookie, xcb_get_property_reply);
  if (!hints || !protocols) return;  // the window is gone

  std::vector<std::uint32_t> fields = Values32(*hints.reply);
  fields.resize(kHintFields, 0);
  fields[0] |= kInputHint;
  fields[1] = 0;  // input: false
  std::vector<xcb_void_cookie_t> changes;
  changes.push_back(xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                                                32, kHintFields, fields.data()));

  std::vector<std::uint32_t> list = Values32(*protocols.reply);
  if (std::erase(list, takeFocus) > 0) {
    changes.push_back(xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, protocolsAtom, XCB_ATOM_ATOM, 32,
                                                  static_cast<std::uint32_t>(list.size()), list.data()));
  }
  ConsumeErrors(c, changes);
}

void SetStaysAbove(XcbConnection& connection, HWND window, bool above) {
  xcb_connection_t* c = connection.get();
  const xcb_atom_t stateAtom = connection.Atom("_NET_WM_STATE");
  const xcb_atom_t aboveAtom = connection.Atom("_NET_WM_STATE_ABOVE");
  const auto attributesCookie = xcb_get_window_attributes(c, window);
  const auto stateCookie = xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64);
  const auto attributes = xcb::Fetch(c, attributesCookie, xcb_get_window_attributes_reply);
  const auto state = xcb::Fetch(c, stateCookie, xcb_get_property_reply);
  if (!attributes || !state) return;  // the window is gone

  xcb_void_cookie_t change{};
  if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
    // EWMH: a mapped window's state is changed by the window manager, on a
    // client message to the root window.
    constexpr std::uint32_t kRemove = 0;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = stateAtom;
    message.data.data32[0] = above ? kAdd : kRemove;
    message.data.data32[1] = aboveAtom;
    message.data.data32[2] = 0;
    message.data.data32[3] = kFromApplication;
    change = xcb_send_event_checked(c, 0, connection.ScreenOf(window)->root,
                                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                    reinterpret_cast<const char*>(&message));
  } else {
    std::vector<std::uint32_t> states = Values32(*state.reply);
    std::erase(states, aboveAtom);
    if (above) states.push_back(aboveAtom);
    change = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, stateAtom, XCB_ATOM_ATOM, 32,
                                         static_cast<std::uint32_t>(states.size()), states.data());
  }
  ConsumeErrors(c, {change});
}

}  // namespace vitrine
