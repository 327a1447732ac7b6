// The walk that finds the clients through the window manager's client list
// gives the same hierarchy as the full WM_STATE search, on every kind of
// desktop: under openbox, with no window manager, and under the test's own
// manager with a list that is right, stale, wrong or names a client that
// vanished.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/WindowTreeBuilder.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/TestClient.h"
#include "tests/support/TestWindowManager.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using Search = XcbWindowHierarchy::Search;
using testing::Options;
using testing::PrivateServer;
using testing::TestClient;
using testing::TestWindowManager;

// Everything the walk can learn from a hierarchy, one line per window in
// walk order: depth, handle, shown, text.
std::vector<std::string> Everything(WindowHierarchy& windows) {
  std::vector<std::string> lines;
  struct At {
    HWND window;
    int depth;
  };
  std::vector<At> stack;
  std::vector<HWND> top;
  for (HWND w = windows.GetWindow(0, GW_HWNDFIRST); w != 0; w = windows.GetWindow(w, GW_HWNDNEXT)) top.push_back(w);
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 0});
  std::string text;
  while (!stack.empty()) {
    const At at = stack.back();
    stack.pop_back();
    windows.GetWindowTextA(at.window, text, kTitleBufferLength);
    lines.push_back(std::to_string(at.depth) + " " + std::to_string(at.window) + " " +
                    (windows.IsWindowVisible(at.window) ? "shown " : "hidden ") + text);
    std::vector<HWND> children;
    for (HWND c = windows.FindWindowExA(at.window, 0); c != 0; c = windows.GetWindow(c, GW_HWNDNEXT)) {
      children.push_back(c);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, at.depth + 1});
  }
  return lines;
}

std::vector<std::string> Tree(WindowHierarchy& windows, const std::string& options) {
  return testing::TreeLines(WindowTreeBuilder(windows).BuildWindowTree(0, Options(options)));
}

struct Compared {
  std::size_t listWindows;  // windows the client-list walk read
  std::size_t fullWindows;  // windows the full search read
};

// Both walks of the same still desktop; `beforeLevel` changes the desktop
// between the levels of the client-list walk, and the full search then reads
// the desktop as that left it.
Compared ExpectSameHierarchy(XcbConnection& connection, const std::function<void(int)>& beforeLevel = {}) {
  auto viaList = XcbWindowHierarchy::Capture(connection, 0, beforeLevel, Search::kClientList);
  auto full = XcbWindowHierarchy::Capture(connection, 0, {}, Search::kFullSearch);
  EXPECT_EQ(Everything(*viaList), Everything(*full));
  for (const char* options : {"", "VMCS"}) EXPECT_EQ(Tree(*viaList, options), Tree(*full, options)) << options;
  return {viaList->WindowCount(), full->WindowCount()};
}

// A few of each kind of top-level window, with children, some hidden.
void FillDesktop(TestClient& client, bool framed) {
  for (int i = 0; i < 3; ++i) {
    const xcb_window_t top = client.Create({.width = 120, .height = 80, .managed = framed});
    client.SetNetWmName(top, "Vitrine walk " + std::to_string(i));
    xcb_window_t parent = top;
    for (int k = 0; k < 4; ++k) {
      const xcb_window_t child = client.Create({.parent = k % 2 == 0 ? top : parent});
      if (k != 1) client.SetNetWmName(child, "child " + std::to_string(k));
      if (k != 3) client.Map(child);
      parent = child;
    }
    if (framed) {
      EXPECT_TRUE(client.MapManaged(top));
    } else {
      client.Map(top);
    }
  }
  const xcb_window_t menu = client.Create({});
  client.SetNetWmName(menu, "Vitrine walk menu");
  client.Map(client.Create({.parent = menu}));
  client.Map(menu);
  client.Create({.managed = framed});  // never mapped
  ASSERT_TRUE(client.Sync());
}

TEST(ClientListWalk, UnderOpenboxSkipsTheFramesAndGivesTheSameHierarchy) {
  const auto connection = XcbConnection::Open();
  ASSERT_NE(connection, nullptr) << "no X server on DISPLAY";
  TestClient client;
  ASSERT_TRUE(client.Ok());
  FillDesktop(client, true);
  ASSERT_TRUE(client.SyncWithWindowManager());
  const Compared c = ExpectSameHierarchy(*connection);
  // The frames' decorations were not read.
  EXPECT_LT(c.listWindows, c.fullWindows);
}

class ClientListWalkPrivate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ok()) << server_.Error();
    connection_ = XcbConnection::Open(server_.Display().c_str());
    ASSERT_NE(connection_, nullptr);
    client_.emplace();
    ASSERT_TRUE(client_->Ok());
  }

  // A managed client that the test manager frames, `depth` frames deep.
  xcb_window_t Framed(TestWindowManager& manager, const std::string& title, int depth = 1) {
    const xcb_window_t w = client_->Create({.width = 90, .height = 60, .managed = true});
    client_->SetNetWmName(w, title);
    const xcb_window_t child = client_->Create({.parent = w});
    client_->SetNetWmName(child, title + " child");
    client_->Map(child);
    manager.NestFrames(w, depth);
    client_->Map(w);
    EXPECT_TRUE(client_->Sync());
    manager.Settle();
    return w;
  }

  PrivateServer server_;
  std::unique_ptr<XcbConnection> connection_;
  std::optional<TestClient> client_;
};

TEST_F(ClientListWalkPrivate, WithoutWindowManager) {
  FillDesktop(*client_, false);
  const Compared c = ExpectSameHierarchy(*connection_);
  EXPECT_EQ(c.listWindows, c.fullWindows);
}

TEST_F(ClientListWalkPrivate, UnderTheTestManagerWhateverItsListSays) {
  TestWindowManager manager;
  ASSERT_TRUE(manager.Ok());
  manager.AnnounceClientList();
  const xcb_window_t plain = Framed(manager, "Plain");
  const xcb_window_t nested = Framed(manager, "Nested", 2);
  const xcb_window_t leaving = Framed(manager, "Withdrawn");
  xcb_unmap_window(client_->get(), leaving);
  ASSERT_TRUE(client_->Sync());
  manager.Settle();
  const xcb_window_t menu = client_->Create({});
  client_->SetNetWmName(menu, "Menu");
  client_->Map(menu);
  ASSERT_TRUE(client_->Sync());

  {
    SCOPED_TRACE("the manager's own list");
    const Compared c = ExpectSameHierarchy(*connection_);
    EXPECT_LT(c.listWindows, c.fullWindows);
  }
  const xcb_window_t decoration = manager.FramesOf(plain).front();
  const xcb_window_t gone = client_->Create({});
  client_->Destroy(gone);
  ASSERT_TRUE(client_->Sync());
  struct Case {
    const char* name;
    std::vector<xcb_window_t> list;
  };
  const Case cases[] = {
      {"a client missing", {nested}},
      {"a window that is no client, a destroyed one, an override-redirect one", {decoration, gone, menu, plain}},
      {"a client named twice, and the withdrawn one", {nested, nested, leaving, plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.SetClientList(c.list);
    ExpectSameHierarchy(*connection_);
  }

  SCOPED_TRACE("a check window left behind");
  manager.SetClientList({plain, nested});
  manager.LeaveStaleCheck();
  const Compared c = ExpectSameHierarchy(*connection_);
  EXPECT_EQ(c.listWindows, c.fullWindows);
}

TEST_F(ClientListWalkPrivate, AClientThatVanishesBeforeItIsAskedLeavesItsFrameToTheSearch) {
  TestWindowManager manager;
  ASSERT_TRUE(manager.Ok());
  manager.AnnounceClientList();
  Framed(manager, "Stays");
  const xcb_window_t victim = Framed(manager, "Vanishes");
  TestClient other;
  ASSERT_TRUE(other.Ok());
  // Level 1 asks about the root's children and the listed clients; the
  // manager does not run meanwhile, so the frame stays and the list still
  // names the client.
  ExpectSameHierarchy(*connection_, [&](int depth) {
    if (depth == 1) other.Destroy(victim);  // done when it returns
  });
}

// The requests a capture sends: the sequence numbers of two round trips
// around it.
std::uint32_t RequestsOf(XcbConnection& connection, Search search) {
  xcb_connection_t* c = connection.get();
  const xcb_get_input_focus_cookie_t before = xcb_get_input_focus(c);
  xcb_discard_reply(c, before.sequence);
  XcbWindowHierarchy::Capture(connection, 0, {}, search);
  const xcb_get_input_focus_cookie_t after = xcb_get_input_focus(c);
  xcb_discard_reply(c, after.sequence);
  return after.sequence - before.sequence - 1;
}

// The client list is anybody's to write. A forged one of a million
// entries (windows that do not exist, clients named again, the frames
// themselves, a decoration, None) gives the same hierarchy, and its walk
// asks no more than the full search plus one visit for each root child:
// never a visit for each entry.
TEST_F(ClientListWalkPrivate, AForgedClientListOfAMillionEntriesCostsWhatTheDesktopHolds) {
  TestWindowManager manager;
  ASSERT_TRUE(manager.Ok());
  manager.AnnounceClientList();
  const std::vector<xcb_window_t> honest = {Framed(manager, "One"), Framed(manager, "Two", 2),
                                            Framed(manager, "Three")};
  const xcb_window_t menu = client_->Create({});
  client_->SetNetWmName(menu, "Menu");
  client_->Map(menu);
  ASSERT_TRUE(client_->Sync());
  xcb_connection_t* c = connection_->get();
  const xcb::Owned<xcb_query_tree_reply_t> rootTree(
      xcb_query_tree_reply(c, xcb_query_tree(c, client_->Root()), nullptr));
  ASSERT_NE(rootTree, nullptr);
  const auto rootChildren = static_cast<std::uint32_t>(xcb_query_tree_children_length(rootTree.get()));

  RequestsOf(*connection_, Search::kClientList);  // the atoms interned
  const std::uint32_t full = RequestsOf(*connection_, Search::kFullSearch);
  const std::vector<xcb_window_t> junk = {honest[0], manager.FramesOf(honest[1]).front(), menu,
                                          manager.FramesOf(honest[1]).back(), XCB_WINDOW_NONE};
  std::vector<xcb_window_t> forged;
  for (std::uint32_t k = 0; forged.size() < 1'000'000; ++k) {
    // Half of them in no client's range of identifiers.
    forged.push_back(k % 2 == 0 ? 0x7F000000u + k : junk[k / 2 % junk.size()]);
  }
  struct Case {
    const char* name;
    bool honestFirst;
  };
  for (const Case& k : {Case{"the real clients first", true}, Case{"the real clients last", false}}) {
    SCOPED_TRACE(k.name);
    std::vector<xcb_window_t> list = forged;
    list.insert(k.honestFirst ? list.begin() : list.end(), honest.begin(), honest.end());
    manager.SetClientList(list);
    ExpectSameHierarchy(*connection_);
    EXPECT_LE(RequestsOf(*connection_, Search::kClientList), full + 3 * rootChildren);
  }
}

// The first tree's snapshot is read ahead at start-up and finished later:
// the root's children then are read afresh, so what was made, destroyed or
// restacked meanwhile at the top level is as a fresh walk has it, while
// below a root child read ahead the windows are as they were then.
TEST_F(ClientListWalkPrivate, ASnapshotReadAheadIsFinishedWithTheTopLevelAsItIsNow) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "manager with a client list" : "manager without a list");
    TestWindowManager manager;
    ASSERT_TRUE(manager.Ok());
    if (announced) manager.AnnounceClientList();
    const xcb_window_t kept = Framed(manager, "Kept");
    const xcb_window_t lower = Framed(manager, "Lower");
    const xcb_window_t going = client_->Create({});
    client_->SetNetWmName(going, "Going");
    client_->Map(client_->Create({.parent = going}));
    client_->Map(going);
    ASSERT_TRUE(client_->Sync());

    XcbWindowHierarchy::Reading ahead(*connection_, 0);
    ahead.Step();  // the root's children asked, their replies unread
    client_->Destroy(going);
    const xcb_window_t added = Framed(manager, "Made meanwhile");
    client_->Raise(manager.FramesOf(lower).front());
    ASSERT_TRUE(client_->Sync());
    const auto early = ahead.Finish();
    const auto fresh = XcbWindowHierarchy::Capture(*connection_, 0, {}, Search::kFullSearch);
    // Not seen: the window was read ahead.
    client_->SetNetWmName(kept, "Kept, renamed");
    ASSERT_TRUE(client_->Sync());

    const auto finished = XcbWindowHierarchy::Capture(*connection_, 0, {}, Search::kClientList, early.get());
    EXPECT_EQ(Everything(*finished), Everything(*fresh));
    EXPECT_EQ(Tree(*finished, "VMC"), Tree(*fresh, "VMC"));
    for (const xcb_window_t w : {kept, lower, added}) client_->Destroy(w);
    ASSERT_TRUE(client_->Sync());
    manager.Settle();
  }
}

// The start-up read-ahead ends for good at the first capture: a read-ahead
// begun after it would stand for the windows of its own time, and the next
// Refresh would miss a window made since below a top-level window.
TEST(DesktopReadAhead, EndsAtTheFirstCaptureSoNoLaterSnapshotIsStale) {
  TestClient client;
  const xcb_window_t top = client.Create({.width = 60, .height = 40});
  client.SetNetWmName(top, "Read-ahead top");
  client.Map(top);
  ASSERT_TRUE(client.Sync());
  const auto desktop = OpenX11Desktop(nullptr, nullptr, /*redirectAtOpen=*/false).desktop;
  ASSERT_TRUE(desktop);
  int steps = 0;
  while (desktop->Windows().PrepareHierarchy()) ASSERT_LT(++steps, 100);
  EXPECT_THAT(Everything(*desktop->Windows().CaptureHierarchy(0)),
              ::testing::Contains(::testing::HasSubstr("Read-ahead top")));

  for (int call = 0; call < 20; ++call) EXPECT_FALSE(desktop->Windows().PrepareHierarchy());
  const xcb_window_t child = client.Create({.width = 10, .height = 10, .parent = top});
  client.SetNetWmName(child, "Read-ahead child");
  client.Map(child);
  ASSERT_TRUE(client.Sync());
  EXPECT_THAT(Everything(*desktop->Windows().CaptureHierarchy(0)),
              ::testing::Contains(::testing::HasSubstr("Read-ahead child")));
  client.Destroy(top);
  ASSERT_TRUE(client.Sync());
}

}  // namespace
}  // namespace vitrine
