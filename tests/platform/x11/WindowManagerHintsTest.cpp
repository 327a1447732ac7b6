// The hints to the window manager when the window goes between the reads
// and the changes: the changes fail, and their errors must not stay in the
// event queue of the program's connection, which nobody reads. The window
// is taken away at that very moment by a stand-in for the reply function,
// so the race is the same at every run.
#include "platform/x11/XcbWindowManagerHints.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/TestClient.h"

namespace {

// On the connection under test, after this many more property replies the
// window is destroyed by the other client (and the server has done it).
xcb_connection_t* gWatched = nullptr;
int gRepliesLeft = 0;
std::function<void()> gVanish;

}  // namespace

extern "C" xcb_get_property_reply_t* xcb_get_property_reply(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                                            xcb_generic_error_t** e) {
  using ReplyFn = xcb_get_property_reply_t* (*)(xcb_connection_t*, xcb_get_property_cookie_t, xcb_generic_error_t**);
  static const auto real = reinterpret_cast<ReplyFn>(dlsym(RTLD_NEXT, "xcb_get_property_reply"));
  xcb_get_property_reply_t* reply = real(c, cookie, e);
  if (c == gWatched && gRepliesLeft > 0 && --gRepliesLeft == 0) gVanish();
  return reply;
}

namespace vitrine {
namespace {

// The server has handled everything `c` sent before this.
void RoundTrip(xcb_connection_t* c) { xcb::Fetch(c, xcb_get_input_focus(c), xcb_get_input_focus_reply); }

struct VanishCase {
  const char* name;
  std::function<void(XcbConnection&, xcb_window_t)> call;
  int propertyReads;  // the function's reads of properties before it changes
};

TEST(WindowManagerHints, AWindowGoneBeforeTheChangesLeavesNoErrorQueued) {
  const VanishCase cases[] = {
      {"RefuseFocus", [](XcbConnection& c, xcb_window_t w) { RefuseFocus(c, w); }, 2},
      {"SetStaysAbove on an unmapped window", [](XcbConnection& c, xcb_window_t w) { SetStaysAbove(c, w, true); }, 1},
  };
  std::unique_ptr<XcbConnection> connection = XcbConnection::Open();
  ASSERT_TRUE(connection);
  testing::TestClient client;
  for (const VanishCase& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t window = client.Create({});
    RoundTrip(client.get());
    bool vanished = false;
    gVanish = [&] {
      xcb_destroy_window(client.get(), window);
      RoundTrip(client.get());
      vanished = true;
    };
    gWatched = connection->get();
    gRepliesLeft = c.propertyReads;
    c.call(*connection, window);
    gWatched = nullptr;
    ASSERT_TRUE(vanished);
    // Anything the server sent ahead of a last round trip is queued now.
    RoundTrip(connection->get());
    const xcb::Owned<xcb_generic_event_t> queued(xcb_poll_for_queued_event(connection->get()));
    EXPECT_EQ(queued, nullptr) << "queued: response type " << static_cast<int>(queued->response_type) << ", error "
                               << static_cast<int>(reinterpret_cast<xcb_generic_error_t*>(queued.get())->error_code);
  }
}

// The frame asked for ahead, answered while the program does other work on
// the connection, is the frame asked for in one step; either way the
// connection's own event mask on the window is taken off again.
TEST(WindowManagerHints, AFrameAskedAheadIsTheFrameAskedInOneStep) {
  std::unique_ptr<XcbConnection> connection = XcbConnection::Open();
  ASSERT_TRUE(connection);
  testing::TestClient client;
  const xcb_window_t once = client.Create({});
  const xcb_window_t ahead = client.Create({});
  RoundTrip(client.get());
  const std::optional<FrameExtents> inOneStep = RequestFrameExtents(*connection, once, 5000);
  ASSERT_TRUE(inOneStep) << "the window manager told no frame";
  ASSERT_TRUE(AskFrameExtents(*connection, ahead));
  RoundTrip(connection->get());
  const std::optional<FrameExtents> asked = AwaitFrameExtents(*connection, ahead, 5000);
  ASSERT_TRUE(asked);
  EXPECT_EQ(std::tie(asked->left, asked->right, asked->top, asked->bottom),
            std::tie(inOneStep->left, inOneStep->right, inOneStep->top, inOneStep->bottom));
  EXPECT_GT(asked->top, 0);
  for (const xcb_window_t window : {once, ahead}) {
    const auto attributes = xcb::Fetch(connection->get(), xcb_get_window_attributes(connection->get(), window),
                                       xcb_get_window_attributes_reply);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes.reply->your_event_mask, 0U);
  }
}

}  // namespace
}  // namespace vitrine
