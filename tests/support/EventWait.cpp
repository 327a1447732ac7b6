#include "tests/support/EventWait.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/x11/XcbReply.h"

namespace vitrine::testing {

namespace {

// How long the server or the window manager may take before a wait gives
// up and fails the test instead of hanging it.
constexpr auto kServerBound = std::chrono::seconds(20);

}  // namespace

bool WaitForEvent(xcb_connection_t* c, const std::function<bool(const xcb_generic_event_t&)>& take, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + kServerBound;
  xcb_flush(c);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const xcb::Owned<xcb_generic_event_t> owned(event);
      if (take(*event)) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(c) != 0) {
      ADD_FAILURE() << "the server did not report " << what;
      return false;
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace vitrine::testing
