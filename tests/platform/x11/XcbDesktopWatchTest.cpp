// The desktop watch beside a fresh walk of the same server: each sequence
// of changes is sent in one batch, so the watch reads its events late, when
// the windows they name have moved or gone; once the watch has caught up,
// the desktop it heard walks into the tree a fresh snapshot gives.
#include "platform/x11/XcbDesktopWatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "inventory/WindowTreeBuilder.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "tests/support/TestClient.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using testing::TestClient;

// Windows of the case, by letter.
struct Made {
  std::vector<xcb_window_t> w;
  xcb_window_t operator[](std::size_t i) const { return w.at(i); }
};

struct Sequence {
  const char* name;
  // Made and heard before the changes.
  std::function<void(TestClient&, Made&)> before;
  std::function<void(TestClient&, Made&)> change;
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

void Restack(TestClient& client, xcb_window_t window, std::uint32_t mode, xcb_window_t sibling = XCB_WINDOW_NONE) {
  if (sibling == XCB_WINDOW_NONE) {
    xcb_configure_window(client.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
  } else {
    const std::uint32_t values[] = {sibling, mode};
    xcb_configure_window(client.get(), window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
}

// A top-level window A with children B, C, D (D on top), all shown and
// named. A child moved to the top level stays unmanaged, as the rest, so
// the window manager has no part in what the watch hears.
void Family(TestClient& client, Made& made) {
  made.w.push_back(client.Create({.x = 1400, .y = 100, .width = 200, .height = 200}));
  const std::uint32_t overrideRedirect = 1;
  for (int i = 0; i < 3; ++i) {
    made.w.push_back(client.Create({.x = 10 * i, .y = 10, .parent = made[0]}));
    xcb_change_window_attributes(client.get(), made.w.back(), XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  }
  for (std::size_t i = 0; i < made.w.size(); ++i) {
    client.SetNetWmName(made[i], std::string("watched ") + static_cast<char>('A' + i));
    client.Map(made[i]);
  }
}

xcb_window_t Named(TestClient& client, const char* name, TestClient::WindowSpec shape) {
  const xcb_window_t w = client.Create(shape);
  client.SetNetWmName(w, name);
  client.Map(w);
  return w;
}

const Sequence kSequences[] = {
    {"made, mapped and named, nested", [](TestClient&, Made&) {},
     [](TestClient& c, Made& m) {
       Family(c, m);
       Named(c, "watched E", {.parent = m[1]});
     }},
    {"reparented into its own parent goes on top", Family,
     [](TestClient& c, Made& m) { xcb_reparent_window(c.get(), m[1], m[0], 0, 0); }},
    {"restacked: raised, lowered, above a sibling, circulated", Family,
     [](TestClient& c, Made& m) {
       Restack(c, m[1], XCB_STACK_MODE_ABOVE);
       Restack(c, m[3], XCB_STACK_MODE_BELOW);
       Restack(c, m[3], XCB_STACK_MODE_ABOVE, m[2]);
       xcb_circulate_window(c.get(), XCB_CIRCULATE_RAISE_LOWEST, m[0]);
     }},
    {"moved to another parent and back", Family,
     [](TestClient& c, Made& m) {
       const xcb_window_t other = Named(c, "watched other", {.x = 1400, .y = 400, .width = 50, .height = 50});
       xcb_reparent_window(c.get(), m[2], other, 0, 0);
       xcb_reparent_window(c.get(), m[3], other, 0, 0);
       xcb_reparent_window(c.get(), m[2], m[0], 0, 0);
     }},
    {"made, filled and emptied before it was heard", Family,
     [](TestClient& c, Made& m) {
       const xcb_window_t brief = Named(c, "watched brief", {.x = 1400, .y = 400, .width = 50, .height = 50});
       const xcb_window_t inner = Named(c, "watched inner", {.parent = brief});
       Named(c, "watched innermost", {.parent = inner});
       xcb_reparent_window(c.get(), inner, m[1], 0, 0);
       xcb_reparent_window(c.get(), m[3], inner, 0, 0);
       c.Destroy(brief);
     }},
    {"placed above a sibling that goes next", Family,
     [](TestClient& c, Made& m) {
       Restack(c, m[1], XCB_STACK_MODE_ABOVE, m[2]);
       c.Destroy(m[2]);
     }},
    {"a parent destroyed with its children, a child of it moved out first", Family,
     [](TestClient& c, Made& m) {
       xcb_reparent_window(c.get(), m[2], c.Root(), 1300, 100);
       c.Destroy(m[0]);
     }},
    {"unmapped, renamed, mapped, unmapped again", Family,
     [](TestClient& c, Made& m) {
       xcb_unmap_window(c.get(), m[0]);
       c.SetNetWmName(m[1], "watched B renamed");
       xcb_map_window(c.get(), m[0]);
       xcb_unmap_window(c.get(), m[2]);
       c.SetNetWmName(m[1], "watched B renamed again");
     }},
};

class XcbDesktopWatchTest : public ::testing::TestWithParam<Sequence> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok());
    connection_ = XcbConnection::Open(nullptr);
    ASSERT_TRUE(connection_);
    marker_ = Named(client_, "watch marker 0", {.x = 1800, .y = 1000, .width = 10, .height = 10});
    ASSERT_TRUE(client_.Sync());
    watch_ = WatchXcbDesktop("", 0);
    ASSERT_TRUE(watch_);
  }

  // Takes what the watch hears until it has heard the marker's new name,
  // told after everything sent so far, and owes no read.
  ::testing::AssertionResult CaughtUp() {
    const std::string name = "watch marker " + std::to_string(++markers_);
    client_.SetNetWmName(marker_, name);
    if (!client_.Sync()) return ::testing::AssertionFailure() << "the server refused a change";
    for (;;) {
      if (!watch_->Pending()) {
        pollfd fd{watch_->Descriptor(), POLLIN, 0};
        if (poll(&fd, 1, 10000) <= 0) return ::testing::AssertionFailure() << "the watch never heard " << name;
      }
      watch_->Drain();
      if (watch_->Pending()) continue;
      std::string text;
      watch_->Heard()->GetWindowTextA(marker_, text, kTitleBufferLength);
      if (text == name) return ::testing::AssertionSuccess();
    }
  }

  // Every window listed, so every one's place counts.
  static std::vector<std::string> Walked(WindowHierarchy& windows) {
    return testing::TreeLines(WindowTreeBuilder(windows).BuildWindowTree(0, testing::Options("VMC")));
  }
  std::vector<std::string> Watched() { return Walked(*watch_->Heard()); }
  std::vector<std::string> Fresh() { return Walked(*CaptureWindowHierarchy(*connection_, 0)); }

  TestClient client_;
  std::unique_ptr<XcbConnection> connection_;
  std::unique_ptr<DesktopWatch> watch_;
  xcb_window_t marker_ = XCB_WINDOW_NONE;
  int markers_ = 0;
};

TEST_P(XcbDesktopWatchTest, HeardDesktopIsTheServersOnceCaughtUp) {
  Made made;
  GetParam().before(client_, made);
  ASSERT_TRUE(CaughtUp());
  ASSERT_EQ(Watched(), Fresh());
  GetParam().change(client_, made);
  ASSERT_TRUE(CaughtUp());
  EXPECT_EQ(Watched(), Fresh());
  // A reread starts again from the same desktop.
  watch_->Reread();
  EXPECT_EQ(Watched(), Fresh());
}

INSTANTIATE_TEST_SUITE_P(Sequences, XcbDesktopWatchTest, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& row) {
                           // In words run together, each word capitalised.
                           std::string name;
                           bool start = true;
                           for (const char ch : std::string(row.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
                               start = true;
                               continue;
                             }
                             name += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
                             start = false;
                           }
                           return name;
                         });

}  // namespace
}  // namespace vitrine
