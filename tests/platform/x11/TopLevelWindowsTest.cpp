// What a top-level window is on X11: the client window (it carries
// WM_STATE), reparented into a frame or not. Under openbox on the shared
// server, and on servers of the test's own with no window manager and with
// a small reparenting one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "inventory/MyRecordObj.h"
#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "platform/x11/XcbWindowPictures.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/TestClient.h"
#include "tests/support/TestWindowManager.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSubsetOf;
using ::testing::Not;
using testing::Options;
using testing::PrivateServer;
using testing::TestClient;
using testing::TestWindowManager;
using testing::TreeLines;

std::vector<HWND> TopLevel(WindowHierarchy& windows) {
  std::vector<HWND> top;
  for (HWND w = windows.GetWindow(0, GW_HWNDFIRST); w != 0; w = windows.GetWindow(w, GW_HWNDNEXT)) top.push_back(w);
  return top;
}

std::vector<HWND> Handles(const TreeNodes& tree) {
  std::vector<HWND> handles;
  for (TreeNodes::NodeId n = 0; tree.Valid(n); ++n) {
    handles.push_back(static_cast<const MyRecordObj*>(tree.Data(n))->Handle);
  }
  return handles;
}

// The windows below `window`, as the server has them.
std::vector<xcb_window_t> Descendants(xcb_connection_t* c, xcb_window_t window) {
  std::vector<xcb_window_t> found;
  std::vector<xcb_window_t> pending{window};
  while (!pending.empty()) {
    const xcb_window_t w = pending.back();
    pending.pop_back();
    xcb::Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      found.push_back(children[i]);
      pending.push_back(children[i]);
    }
  }
  return found;
}

xcb_window_t ParentOf(xcb_connection_t* c, xcb_window_t window) {
  xcb::Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  return tree ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
}

// Under openbox on the shared server: every frame's place at the top level
// is its client's, and nothing of the frame is listed.
class OpenboxTopLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(connection_, nullptr) << "no X server on DISPLAY";
    ASSERT_TRUE(client_.Ok());
  }

  xcb_window_t Managed(const std::string& title) {
    const xcb_window_t w = client_.Create({.width = 200, .height = 100, .managed = true});
    client_.SetNetWmName(w, title);
    EXPECT_TRUE(client_.MapManaged(w));
    return w;
  }

  std::unique_ptr<XcbConnection> connection_ = XcbConnection::Open();
  TestClient client_;
  TreeNodes tree_;
};

TEST_F(OpenboxTopLevel, ClientsAreRootNodesInStackingOrder) {
  const xcb_window_t lower = Managed("Vitrine framed lower");
  const xcb_window_t upper = Managed("Vitrine framed upper");
  const xcb_window_t child = client_.Create({.parent = upper});
  client_.SetNetWmName(child, "Vitrine framed child");
  client_.Map(child);
  client_.Raise(ParentOf(client_.get(), upper));
  ASSERT_TRUE(client_.Sync());
  const xcb_window_t frame = ParentOf(client_.get(), upper);
  ASSERT_NE(frame, client_.Root()) << "openbox did not frame the window";
  std::vector<xcb_window_t> nonClient{frame};
  for (const xcb_window_t w : Descendants(client_.get(), frame)) {
    if (w != upper && w != child) nonClient.push_back(w);
  }

  auto windows = CaptureWindowHierarchy(*connection_, 0);
  const std::vector<HWND> top = TopLevel(*windows);
  EXPECT_THAT(top, Contains(upper));
  EXPECT_THAT(top, Contains(lower));
  EXPECT_THAT(top, Not(Contains(frame)));
  // Topmost first: the raised window's client before the other.
  EXPECT_LT(std::find(top.begin(), top.end(), upper), std::find(top.begin(), top.end(), lower));
  EXPECT_EQ(windows->FindWindowExA(upper, 0), child);
  // The frame is the window manager's: to the walk it is no window at all.
  std::string text = "stale";
  EXPECT_EQ(windows->GetWindowTextA(frame, text, kTitleBufferLength), 0);
  EXPECT_FALSE(windows->IsWindowVisible(frame));
  EXPECT_EQ(windows->FindWindowExA(frame, 0), 0u);

  ShowWindowTree(WindowTreeBuilder(*windows).BuildWindowTree(0, Options("")), tree_);
  std::vector<std::string> roots;
  for (auto n = tree_.FirstRoot(); n != TreeNodes::kNone; n = tree_.NextSibling(n)) roots.push_back(tree_.Caption(n));
  const auto at = [&](const std::string& title) {
    return std::find(roots.begin(), roots.end(), title) - roots.begin();
  };
  ASSERT_LT(at("Vitrine framed upper"), static_cast<long>(roots.size()));
  EXPECT_LT(at("Vitrine framed upper"), at("Vitrine framed lower"));
  EXPECT_LT(at("Vitrine framed lower"), static_cast<long>(roots.size()));

  // With every box ticked nothing of the frame gets a node.
  ShowWindowTree(WindowTreeBuilder(*windows).BuildWindowTree(0, Options("VMC")), tree_);
  const std::vector<HWND> listed = Handles(tree_);
  for (const xcb_window_t w : nonClient) EXPECT_THAT(listed, Not(Contains(w))) << "frame window " << w;
  EXPECT_THAT(listed, Contains(child));
}

// A server of the test's own, with no window manager until the test starts
// its own. Members are made in order: the server first, so the connections
// go to it.
class PrivateDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ok()) << server_.Error();
    connection_ = XcbConnection::Open(server_.Display().c_str());
    ASSERT_NE(connection_, nullptr);
    client_.emplace();
    ASSERT_TRUE(client_->Ok());
  }

  std::vector<std::string> Build(const std::string& options) {
    auto windows = CaptureWindowHierarchy(*connection_, 0);
    ShowWindowTree(WindowTreeBuilder(*windows).BuildWindowTree(0, Options(options)), tree_);
    return TreeLines(tree_);
  }

  // A titled window; at the top level one the window manager may frame
  // (a menu asks for override-redirect).
  xcb_window_t Titled(const std::string& title, TestClient::WindowSpec shape = {}, bool menu = false) {
    shape.managed = shape.parent == XCB_WINDOW_NONE && !menu;
    const xcb_window_t w = client_->Create(shape);
    client_->SetNetWmName(w, title);
    return w;
  }

  PrivateServer server_;
  std::unique_ptr<XcbConnection> connection_;
  std::optional<TestClient> client_;
  TreeNodes tree_;
};

TEST_F(PrivateDesktop, WithoutWindowManagerTheRootsChildrenAreTheTopLevel) {
  const xcb_window_t first = Titled("First");
  const xcb_window_t inner = Titled("Inside first", {.parent = first});
  const xcb_window_t second = Titled("Second");
  const xcb_window_t menu = Titled("Menu", {}, true);
  const xcb_window_t withdrawn = Titled("Withdrawn");
  for (const xcb_window_t w : {first, inner, second, menu}) client_->Map(w);
  ASSERT_TRUE(client_->Sync());

  EXPECT_THAT(Build(""), ElementsAre("Menu", "Second", "First", "  Inside first"));
  EXPECT_THAT(Build("V"), ElementsAre("Withdrawn", "Menu", "Second", "First", "  Inside first"));
  auto windows = CaptureWindowHierarchy(*connection_, 0);
  EXPECT_THAT(TopLevel(*windows), ElementsAre(withdrawn, menu, second, first));
}

TEST_F(PrivateDesktop, UnderAReparentingManagerTheClientsAreTheTopLevel) {
  TestWindowManager manager;
  ASSERT_TRUE(manager.Ok());
  const xcb_window_t plain = Titled("Plain frame", {.width = 120, .height = 80});
  const xcb_window_t plainChild = Titled("Inside plain", {.parent = plain});
  client_->Map(plainChild);
  const xcb_window_t nested = Titled("Nested frame", {.width = 90, .height = 60});
  manager.NestFrames(nested, 2);
  const xcb_window_t leaving = Titled("Withdrawn client");
  // Mapped one after the other, so each frame comes on top of the last.
  for (const xcb_window_t w : {plain, nested, leaving}) {
    client_->Map(w);
    ASSERT_TRUE(client_->Sync());
    manager.Settle();
  }
  xcb_unmap_window(client_->get(), leaving);
  ASSERT_TRUE(client_->Sync());
  manager.Settle();
  const xcb_window_t menu = Titled("Menu", {}, true);
  client_->Map(menu);
  ASSERT_TRUE(client_->Sync());
  ASSERT_EQ(manager.FramesOf(nested).size(), 2u);
  const xcb_window_t leftFrame = manager.FramesOf(leaving).front();

  // The tree's root nodes are the clients' titles in stacking order; the
  // manager's check window is a top-level window like any other.
  EXPECT_THAT(Build(""), ElementsAre("Menu", "Nested frame", "Plain frame", "  Inside plain", "Vitrine test WM"));
  // A frame whose client withdrew holds no client: it stays a top-level
  // window as it is, hidden, and the client's listed node goes where the
  // placement rule puts the children of an unlisted window.
  EXPECT_THAT(Build("V"), ElementsAre("Menu", "  Withdrawn client", "Nested frame", "Plain frame", "  Inside plain",
                                      "Vitrine test WM"));

  auto windows = CaptureWindowHierarchy(*connection_, 0);
  EXPECT_THAT(TopLevel(*windows), ElementsAre(menu, leftFrame, nested, plain, manager.CheckWindow()));
  EXPECT_TRUE(windows->IsWindowVisible(nested));
  EXPECT_EQ(windows->FindWindowExA(plain, 0), plainChild);
  EXPECT_EQ(windows->GetWindow(plainChild, GW_HWNDNEXT), 0u);
  EXPECT_THAT(Descendants(client_->get(), leftFrame), Contains(leaving));

  // Nothing of the frames around clients gets a node, however the boxes
  // stand; the withdrawn client's frame is walked as it is.
  ShowWindowTree(WindowTreeBuilder(*windows).BuildWindowTree(0, Options("VMC")), tree_);
  const std::vector<HWND> listed = Handles(tree_);
  std::unordered_set<HWND> leftFrameWindows{leftFrame};
  for (const xcb_window_t w : Descendants(client_->get(), leftFrame)) leftFrameWindows.insert(w);
  for (const xcb_window_t w : manager.NonClientWindows()) {
    if (leftFrameWindows.count(w) == 0) {
      EXPECT_THAT(listed, Not(Contains(w))) << "frame window " << w;
    }
  }
  EXPECT_THAT(std::vector<HWND>(leftFrameWindows.begin(), leftFrameWindows.end()), IsSubsetOf(listed));

  // The grab sees the same window: its client area inside both frames.
  XcbWindowPictures pictures(*connection_, XcbWindowPictures::Options{});
  WindowDC dc = pictures.GetDC(nested);
  RECT rect;
  ASSERT_TRUE(pictures.GetClientRect(nested, rect));
  EXPECT_EQ(rect.Right, 90);
  EXPECT_EQ(rect.Bottom, 60);
  Bitmap32 picture(90, 60);
  EXPECT_TRUE(pictures.StretchBlt(picture, 0, 0, 90, 60, dc, 0, 0, 90, 60, SRCCOPY));
  // The client shows its background, the frames another colour.
  EXPECT_EQ(std::count(picture.Bits(), picture.Bits() + picture.PixelCount(), TestClient::kBackground), 90 * 60);
}

// A frame or its client destroyed while the snapshot is read, by another
// client between the snapshot's levels: a window gone is listed at most as
// an untitled one, and the top level is walked on below it.
TEST_F(PrivateDesktop, FramesAndClientsGoneDuringTheSnapshot) {
  enum class Victim { kFrame, kClient };
  struct Case {
    const char* name;
    Victim victim;
    int depth;  // the level before whose requests it goes
    // What is in the framed window's place at the top level.
    bool clientInPlace;
  };
  const Case cases[] = {
      // Level 1 asks about the root's children, the frames.
      {"frame before it is read", Victim::kFrame, 1, false},
      // Level 2 about the frames' children, the client among them: unknown
      // as a client, its frame holds none and stays as it is.
      {"client before it is read", Victim::kClient, 2, false},
      // Level 3 asks for the texts of level 2: the client is known as one.
      {"client before its text is read", Victim::kClient, 3, true},
  };
  TestWindowManager manager;
  ASSERT_TRUE(manager.Ok());
  const xcb_window_t below = Titled("Below");
  client_->Map(below);
  ASSERT_TRUE(client_->Sync());
  manager.Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t framed = Titled("Framed");
    client_->Map(Titled("Inside framed", {.parent = framed}));
    client_->Map(framed);
    ASSERT_TRUE(client_->Sync());
    manager.Settle();
    ASSERT_EQ(manager.FramesOf(framed).size(), 1u);
    const xcb_window_t frame = manager.FramesOf(framed).front();
    const xcb_window_t victim = c.victim == Victim::kFrame ? frame : framed;

    TestClient other;
    ASSERT_TRUE(other.Ok());
    auto windows = XcbWindowHierarchy::Capture(*connection_, 0, [&](int depth) {
      if (depth == c.depth) other.Destroy(victim);  // done when it returns
    });
    const std::vector<HWND> top = TopLevel(*windows);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], c.clientInPlace ? framed : frame);
    EXPECT_EQ(top[1], below);
    std::string text = "stale";
    EXPECT_EQ(windows->GetWindowTextA(victim, text, kTitleBufferLength), 0);
    EXPECT_FALSE(windows->IsWindowVisible(victim));
    EXPECT_EQ(windows->FindWindowExA(victim, 0), 0u);

    ShowWindowTree(WindowTreeBuilder(*windows).BuildWindowTree(0, Options("VMC")), tree_);
    const std::vector<HWND> listed = Handles(tree_);
    EXPECT_THAT(listed, Contains(below));
    EXPECT_THAT(listed, Contains(victim));
    if (c.clientInPlace) {
      // The frame is the window manager's, though its client is gone.
      EXPECT_THAT(listed, Not(Contains(frame)));
      for (const xcb_window_t w : Descendants(client_->get(), frame)) EXPECT_THAT(listed, Not(Contains(w)));
    }
    if (c.victim == Victim::kClient) other.Destroy(frame);
  }
}

}  // namespace
}  // namespace vitrine
