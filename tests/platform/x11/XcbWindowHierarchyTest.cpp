#include "platform/x11/XcbWindowHierarchy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "inventory/MyRecordObj.h"
#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TestClient.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using ::testing::ElementsAreArray;
using testing::Options;
using testing::TestClient;

HWND HandleOf(const TreeNodes& tree, TreeNodes::NodeId node) {
  return static_cast<const MyRecordObj*>(tree.Data(node))->Handle;
}

TreeNodes::NodeId FindNode(const TreeNodes& tree, HWND window) {
  for (TreeNodes::NodeId n = 0; tree.Valid(n); ++n) {
    if (HandleOf(tree, n) == window) return n;
  }
  return TreeNodes::kNone;
}

// The subtree of `top` as indented lines, leaving out nodes of windows not in
// `ours`: other windows on the desktop (the window manager's) can land under
// our node (listed children of an unlisted window that follows it).
std::vector<std::string> SubtreeLines(const TreeNodes& tree, TreeNodes::NodeId top,
                                      const std::unordered_set<HWND>& ours) {
  std::vector<std::string> lines;
  std::vector<TreeNodes::NodeId> stack{top};
  while (!stack.empty()) {
    const auto n = stack.back();
    stack.pop_back();
    if (ours.count(HandleOf(tree, n)) == 0) continue;
    lines.push_back(std::string(static_cast<std::size_t>(tree.Level(n) - tree.Level(top)) * 2, ' ') + tree.Caption(n));
    std::vector<TreeNodes::NodeId> children;
    for (auto c = tree.FirstChild(n); c != TreeNodes::kNone; c = tree.NextSibling(c)) children.push_back(c);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return lines;
}

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

class XcbWindowHierarchyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(connection_, nullptr) << "no X server on DISPLAY";
    ASSERT_TRUE(client_.Ok());
  }

  // A fresh snapshot walked into tree_, as a rebuild of the main window does.
  void Build(const TreeOptions& options) {
    auto hierarchy = CaptureWindowHierarchy(*connection_, 0);
    ShowWindowTree(WindowTreeBuilder(*hierarchy).BuildWindowTree(0, options), tree_);
  }

  xcb_window_t TopLevel(const std::string& title) {
    const xcb_window_t w = client_.Create({});
    client_.SetNetWmName(w, title);
    client_.Map(w);
    return w;
  }

  std::unique_ptr<XcbConnection> connection_ = XcbConnection::Open();
  TestClient client_;
  TreeNodes tree_;
};

TEST_F(XcbWindowHierarchyTest, KnownHierarchyGivesItsNodesTopmostFirst) {
  const xcb_window_t top = TopLevel("Vitrine inventory top");
  struct Row {
    int parent;           // row of the parent window, -1 for the top-level window
    const char* netName;  // null: no _NET_WM_NAME
    const char* wmName;   // null: no WM_NAME
    const char* wmType;
    bool mapped;
  };
  const std::string longTitle = Repeat("\xC3\xA9", 300);
  // Rows of one parent are in topmost-first order.
  const Row rows[] = {
      {-1, "Titled child", nullptr, nullptr, true},
      {0, "Nested grandchild", nullptr, nullptr, true},
      {0, nullptr, nullptr, nullptr, true},
      {2, "Under an untitled window", nullptr, nullptr, true},
      {-1, nullptr, nullptr, nullptr, true},
      {-1, "Hidden child", nullptr, nullptr, false},
      {5, "Below a hidden window", nullptr, nullptr, true},
      {-1, longTitle.c_str(), nullptr, nullptr, true},
      {-1,
       "ab\xFF"
       "cd\xC3",
       nullptr, nullptr, true},
      {-1, nullptr, "Caf\xE9 cr\xE8me", "STRING", true},
      {-1, "Net name wins", "Old name", "STRING", true},
      {-1, "", "Fallback \xC3\xBCn\xC3\xAF", "UTF8_STRING", true},
      // Latin-1 written into _NET_WM_NAME: WM_NAME says it right.
      {-1, "Gr\xFC\xDF", "Gr\xFC\xDF Latin-1", "STRING", true},
      {-1, nullptr, "Compound \xE9\x1B%G\xE2\x82\xAC\x1B%@", "COMPOUND_TEXT", true},
  };
  std::vector<xcb_window_t> windows;
  for (const Row& row : rows) {
    const xcb_window_t w =
        client_.Create({.parent = row.parent < 0 ? top : windows[static_cast<std::size_t>(row.parent)]});
    // X puts a new window on top of its siblings; lowering it keeps the
    // table's order.
    client_.Lower(w);
    if (row.netName != nullptr) client_.SetNetWmName(w, row.netName);
    if (row.wmName != nullptr) client_.SetWmName(w, row.wmName, row.wmType);
    if (row.mapped) client_.Map(w);
    windows.push_back(w);
  }
  ASSERT_TRUE(client_.Sync());

  std::unordered_set<HWND> ours(windows.begin(), windows.end());
  ours.insert(top);
  const std::string longCaption = Repeat("\xC3\xA9", 254);
  const std::string replacement = "\xEF\xBF\xBD";

  Build(Options(""));
  auto node = FindNode(tree_, top);
  ASSERT_NE(node, TreeNodes::kNone);
  EXPECT_THAT(SubtreeLines(tree_, node, ours), ElementsAreArray(std::vector<std::string>{
                                                   "Vitrine inventory top",
                                                   "  Titled child",
                                                   "    Nested grandchild",
                                                   // Its untitled parent is not listed: it goes under the
                                                   // node added last at that parent's level.
                                                   "      Under an untitled window",
                                                   "  " + longCaption,
                                                   "  ab" + replacement + "cd" + replacement,
                                                   "  Caf\xC3\xA9 cr\xC3\xA8me",
                                                   "  Net name wins",
                                                   "  Fallback \xC3\xBCn\xC3\xAF",
                                                   "  Gr\xC3\xBC\xC3\x9F Latin-1",
                                                   "  Compound \xC3\xA9\xE2\x82\xAC",
                                               }));
  const auto longNode = FindNode(tree_, windows[7]);
  ASSERT_NE(longNode, TreeNodes::kNone);
  EXPECT_EQ(static_cast<const MyRecordObj*>(tree_.Data(longNode))->Title, longCaption);

  const auto id = [&](std::size_t row) { return std::to_string(windows[row]); };
  Build(Options("VC"));
  node = FindNode(tree_, top);
  ASSERT_NE(node, TreeNodes::kNone);
  EXPECT_THAT(SubtreeLines(tree_, node, ours), ElementsAreArray(std::vector<std::string>{
                                                   "Vitrine inventory top",
                                                   "  Titled child",
                                                   "    Nested grandchild",
                                                   "    " + id(2),
                                                   "      Under an untitled window",
                                                   "  " + id(4),
                                                   "  Hidden child",
                                                   "    Below a hidden window",
                                                   "  " + longCaption,
                                                   "  ab" + replacement + "cd" + replacement,
                                                   "  Caf\xC3\xA9 cr\xC3\xA8me",
                                                   "  Net name wins",
                                                   "  Fallback \xC3\xBCn\xC3\xAF",
                                                   "  Gr\xC3\xBC\xC3\x9F Latin-1",
                                                   "  Compound \xC3\xA9\xE2\x82\xAC",
                                               }));
}

TEST_F(XcbWindowHierarchyTest, SnapshotAnswersTheWindowQueries) {
  const xcb_window_t top = TopLevel("Vitrine queries");
  const xcb_window_t shown = client_.Create({.parent = top});
  client_.SetNetWmName(shown, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  client_.Map(shown);
  const xcb_window_t hidden = client_.Create({.parent = top});
  const xcb_window_t belowHidden = client_.Create({.parent = hidden});
  client_.Map(belowHidden);
  const xcb_window_t gone = client_.Create({.parent = top});
  client_.SetNetWmName(gone, "Gone");
  client_.Map(gone);
  client_.Destroy(gone);
  ASSERT_TRUE(client_.Sync());

  auto windows = CaptureWindowHierarchy(*connection_, 0);
  std::string text = "stale";
  EXPECT_EQ(windows->GetWindowTextA(shown, text, 4), 3);
  EXPECT_EQ(text, "\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_TRUE(windows->IsWindowVisible(shown));
  EXPECT_FALSE(windows->IsWindowVisible(hidden));
  EXPECT_FALSE(windows->IsWindowVisible(belowHidden));  // mapped, but its parent is not
  EXPECT_EQ(windows->FindWindowExA(top, 0), hidden);
  EXPECT_EQ(windows->FindWindowExA(top, hidden), shown);
  EXPECT_EQ(windows->GetWindow(shown, GW_HWNDNEXT), 0u);
  EXPECT_EQ(windows->FindWindowExA(shown, 0), 0u);

  // A window that no longer exists: no text, not shown, no child, no next.
  EXPECT_EQ(windows->GetWindowTextA(gone, text, kTitleBufferLength), 0);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(windows->IsWindowVisible(gone));
  EXPECT_EQ(windows->FindWindowExA(gone, 0), 0u);
  EXPECT_EQ(windows->GetWindow(gone, GW_HWNDNEXT), 0u);

  // The first top-level window is the root's topmost child, whatever window
  // is asked.
  const HWND first = windows->GetWindow(0, GW_HWNDFIRST);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(windows->GetWindow(top, GW_HWNDFIRST), first);
  EXPECT_EQ(XcbWindowHierarchy::Capture(*connection_, top)->Root(), client_.Root());
}

TEST_F(XcbWindowHierarchyTest, RestackingChangesTheOrder) {
  const xcb_window_t upper = TopLevel("Vitrine upper");
  const xcb_window_t lower = TopLevel("Vitrine lower");
  const xcb_window_t one = client_.Create({.parent = upper});
  const xcb_window_t two = client_.Create({.parent = upper});
  const xcb_window_t three = client_.Create({.parent = upper});
  for (const auto& [w, title] : {std::pair{one, "one"}, std::pair{two, "two"}, std::pair{three, "three"}}) {
    client_.SetNetWmName(w, title);
    client_.Map(w);
  }
  client_.Raise(upper);
  ASSERT_TRUE(client_.Sync());
  const std::unordered_set<HWND> ours{upper, one, two, three};

  struct Step {
    xcb_window_t window;
    bool raise;
    std::vector<std::string> lines;
  };
  const Step steps[] = {
      {0, false, {"Vitrine upper", "  three", "  two", "  one"}},
      {one, true, {"Vitrine upper", "  one", "  three", "  two"}},
      {three, false, {"Vitrine upper", "  one", "  two", "  three"}},
  };
  for (const Step& step : steps) {
    if (step.window != 0) step.raise ? client_.Raise(step.window) : client_.Lower(step.window);
    ASSERT_TRUE(client_.Sync());
    Build(Options(""));
    const auto node = FindNode(tree_, upper);
    ASSERT_NE(node, TreeNodes::kNone);
    EXPECT_THAT(SubtreeLines(tree_, node, ours), ElementsAreArray(step.lines));
  }

  // Top-level order too: the raised window's node comes first.
  const auto rootIndices = [&] {
    const auto u = FindNode(tree_, upper);
    const auto l = FindNode(tree_, lower);
    EXPECT_TRUE(u != TreeNodes::kNone && l != TreeNodes::kNone);
    return u == TreeNodes::kNone || l == TreeNodes::kNone ? std::pair{-1, -1}
                                                          : std::pair{tree_.IndexInParent(u), tree_.IndexInParent(l)};
  };
  const auto [upperFirst, lowerSecond] = rootIndices();
  EXPECT_LT(upperFirst, lowerSecond);
  client_.Raise(lower);
  ASSERT_TRUE(client_.Sync());
  Build(Options(""));
  const auto [upperSecond, lowerFirst] = rootIndices();
  EXPECT_LT(lowerFirst, upperSecond);
}

// A second client destroys a window after the snapshot has listed it and
// before it asks about it: the window is listed at most as an untitled one,
// and the windows below it at its level are still walked.
TEST_F(XcbWindowHierarchyTest, WindowGoneBetweenTheLevelsKeepsItsLevelWalked) {
  struct Case {
    const char* name;
    bool topLevel;  // the victim a top-level window, else a child
  };
  for (const Case& c : {Case{"top level", true}, Case{"child", false}}) {
    SCOPED_TRACE(c.name);
    const xcb_window_t parent = c.topLevel ? client_.Root() : TopLevel("Vitrine vanishing parent");
    const auto make = [&](const std::string& title) {
      const xcb_window_t w = client_.Create({.parent = parent});
      client_.SetNetWmName(w, title);
      client_.Map(w);
      return w;
    };
    // Each new window goes on top of its siblings.
    const xcb_window_t below = make("Vitrine below the vanishing");
    const xcb_window_t victim = make("Vitrine vanishing");
    client_.Map(client_.Create({.parent = victim}));
    const xcb_window_t above = make("Vitrine above the vanishing");
    ASSERT_TRUE(client_.Sync());

    TestClient other;
    ASSERT_TRUE(other.Ok());
    // Level 1 asks about the root's children, level 2 about theirs.
    const int victimsLevel = c.topLevel ? 1 : 2;
    auto windows = XcbWindowHierarchy::Capture(*connection_, 0, [&](int depth) {
      if (depth == victimsLevel) other.Destroy(victim);  // done when it returns
    });
    EXPECT_EQ(windows->GetWindow(above, GW_HWNDNEXT), victim);
    EXPECT_EQ(windows->GetWindow(victim, GW_HWNDNEXT), below);
    EXPECT_EQ(windows->FindWindowExA(victim, 0), 0u);

    ShowWindowTree(WindowTreeBuilder(*windows).BuildWindowTree(0, Options("VMC")), tree_);
    const auto aboveNode = FindNode(tree_, above);
    const auto victimNode = FindNode(tree_, victim);
    const auto belowNode = FindNode(tree_, below);
    ASSERT_NE(aboveNode, TreeNodes::kNone);
    ASSERT_NE(victimNode, TreeNodes::kNone);
    ASSERT_NE(belowNode, TreeNodes::kNone);
    EXPECT_EQ(tree_.Caption(victimNode), std::to_string(victim));
    EXPECT_EQ(tree_.FirstChild(victimNode), TreeNodes::kNone);
    EXPECT_EQ(tree_.NextSibling(aboveNode), victimNode);
    EXPECT_EQ(tree_.NextSibling(victimNode), belowNode);
    client_.Destroy(below);
    client_.Destroy(above);
    if (!c.topLevel) client_.Destroy(parent);
  }
}

TEST_F(XcbWindowHierarchyTest, WindowsDestroyedOrMovedDuringWalksAreNoError) {
  std::atomic<int> churnErrors{0};
  // Stopped and joined however the test ends.
  std::jthread churn([&](const std::stop_token& stop) {
    TestClient other;
    if (!other.Ok()) {
      churnErrors = -1;
      return;
    }
    // The churn stays inside a window of its own, so the other tests on
    // this desktop see theirs as they made them.
    const xcb_window_t box = other.Create({});
    other.SetNetWmName(box, "Vitrine churn");
    other.Map(box);
    // A window that moves between the top level and deep inside the box, on
    // top of the box in Z order, can be met twice in one snapshot: at the
    // top level and again below. Were both kept, the walk below would go on
    // with the top level's windows, the box among them, and never end.
    const xcb_window_t middle = other.Create({.parent = box});
    const xcb_window_t inner = other.Create({.parent = middle});
    other.Map(middle);
    other.Map(inner);
    const xcb_window_t moving = other.Create({});
    other.SetNetWmName(moving, "Vitrine moving window");
    other.Map(moving);
    for (int round = 0; !stop.stop_requested(); ++round) {
      xcb_reparent_window(other.get(), moving, round % 2 == 0 ? inner : other.Root(), 0, 0);
      const xcb_window_t parent = other.Create({.parent = box});
      xcb_window_t below = parent;
      for (int i = 0; i < 40; ++i) {
        // Some side by side, some nested, so windows vanish at every level.
        const xcb_window_t w = other.Create({.parent = i % 4 == 0 ? below : parent});
        if (i % 3 != 0) other.SetNetWmName(w, "churn " + std::to_string(i));
        other.Map(w);
        if (i % 4 == 0) below = w;
      }
      other.Map(parent);
      xcb_flush(other.get());
      xcb_destroy_window(other.get(), parent);
      // Now and then let the server catch up, so the churn cannot outrun it.
      if (round % 8 == 0 && !other.Sync()) ++churnErrors;
    }
    if (!other.Sync()) ++churnErrors;
  });

  for (int build = 0; build < 60; ++build) {
    Build(Options("VMC"));
    std::unordered_set<HWND> seen;
    for (TreeNodes::NodeId n = 0; tree_.Valid(n); ++n) {
      ASSERT_TRUE(seen.insert(HandleOf(tree_, n)).second) << "window met twice in build " << build;
    }
  }
  churn.request_stop();
  churn.join();
  EXPECT_EQ(churnErrors, 0);
  EXPECT_EQ(xcb_connection_has_error(connection_->get()), 0);
}

TEST_F(XcbWindowHierarchyTest, DeepNestIsWalkedToTheBottom) {
  constexpr int kDepth = 10000;
  const xcb_window_t top = TopLevel("Vitrine deep nest");
  xcb_window_t parent = top;
  std::unordered_set<HWND> ours{top};
  for (int i = 0; i < kDepth; ++i) {
    parent = client_.Create({.width = 4, .height = 4, .parent = parent});
    client_.Map(parent);
    ours.insert(parent);
  }
  const xcb_window_t deepest = parent;
  client_.SetNetWmName(deepest, "Vitrine deepest");
  ASSERT_TRUE(client_.Sync());

  // On a small stack: the snapshot and the walk go level by level.
  testing::RunOnSmallStack([&] { Build(Options("C")); });
  const auto topNode = FindNode(tree_, top);
  ASSERT_NE(topNode, TreeNodes::kNone);
  const auto deepNode = FindNode(tree_, deepest);
  ASSERT_NE(deepNode, TreeNodes::kNone);
  EXPECT_EQ(tree_.Caption(deepNode), "Vitrine deepest");
  EXPECT_EQ(tree_.Level(deepNode) - tree_.Level(topNode), kDepth);
  EXPECT_EQ(SubtreeLines(tree_, topNode, ours).size(), static_cast<std::size_t>(kDepth) + 1);
}

}  // namespace
}  // namespace vitrine
