#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace vitrine::testing {

// Hands each event that arrives on `c` to `take` (which keeps no pointer to
// it) until `take` says it was the one awaited, waiting on the server, not
// the clock, between events. False, and the test fails naming `what`, when
// the server or the window manager has not sent it within a bound.
bool WaitForEvent(xcb_connection_t* c, const std::function<bool(const xcb_generic_event_t&)>& take, const char* what);

}  // namespace vitrine::testing
