#include "platform/x11/XcbWindowManagerHints.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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

namespace {

std::optional<FrameExtents> ReadFrameExtents(xcb_connection_t* c, HWND window, xcb_atom_t extentsAtom) {
  const auto reply =
      xcb::Fetch(c, xcb_get_property(c, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), xcb_get_property_reply);
  if (!reply) return std::nullopt;
  const std::vector<std::uint32_t> values = Values32(*reply.reply);
  // A frame wider than any screen is no answer.
  constexpr std::uint32_t kMostPx = 1u << 15;
  if (values.size() != 4 || std::any_of(values.begin(), values.end(), [](std::uint32_t v) { return v > kMostPx; })) {
    return std::nullopt;
  }
  return FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                      static_cast<int>(values[3])};
}

bool Supports(XcbConnection& connection, xcb_window_t root, xcb_atom_t request) {
  xcb_connection_t* c = connection.get();
  const xcb_atom_t supportedAtom = connection.Atom("_NET_SUPPORTED");
  // EWMH's list is a few hundred atoms at most.
  const auto reply =
      xcb::Fetch(c, xcb_get_property(c, 0, root, supportedAtom, XCB_ATOM_ATOM, 0, 4096), xcb_get_property_reply);
  if (!reply) return false;
  const std::vector<std::uint32_t> supported = Values32(*reply.reply);
  return std::find(supported.begin(), supported.end(), request) != supported.end();
}

}  // namespace

bool AskFrameExtents(XcbConnection& connection, HWND window) {
  xcb_connection_t* c = connection.get();
  connection.InternAtoms({"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
  const xcb_atom_t requestAtom = connection.Atom("_NET_REQUEST_FRAME_EXTENTS");
  const xcb_screen_t* screen = connection.ScreenOf(window);
  if (window == 0 || screen == nullptr || requestAtom == 0 || connection.Atom("_NET_FRAME_EXTENTS") == 0 ||
      !Supports(connection, screen->root, requestAtom)) {
    return false;
  }
  // The answer is a change of the window's property: heard on this
  // connection, whose event mask on the window is its own (the form
  // library's stays as it is).
  const std::uint32_t propertyMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  if (!xcb::Check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &propertyMask))) {
    return false;  // the window is gone
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = requestAtom;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  return true;
}

std::optional<FrameExtents> AwaitFrameExtents(XcbConnection& connection, HWND window, int limitMs) {
  xcb_connection_t* c = connection.get();
  const xcb_atom_t extentsAtom = connection.Atom("_NET_FRAME_EXTENTS");
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  bool answered = false;
  while (!answered && xcb_connection_has_error(c) == 0) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        answered = answered || (change->window == window && change->atom == extentsAtom);
      }
      std::free(event);
    }
    const auto now = Clock::now();
    if (answered || now >= end) break;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1);
  }
  const std::uint32_t noMask = XCB_EVENT_MASK_NO_EVENT;
  xcb::Check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &noMask));
  // A frame set before the request came is an answer too.
  return ReadFrameExtents(c, window, extentsAtom);
}

std::optional<FrameExtents> RequestFrameExtents(XcbConnection& connection, HWND window, int limitMs) {
  if (!AskFrameExtents(connection, window)) return std::nullopt;
  return AwaitFrameExtents(connection, window, limitMs);
}

}  // namespace vitrine
