// The tree of windows as a value: its order, its index and its identities.
#include "inventory/WindowTree.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vitrine {
namespace {

using Row = WindowTree::Row;
constexpr Row kNoRow = WindowTree::kNoRow;

WindowRow Window(HWND handle, Row parent) {
  WindowRow row;
  row.handle = handle;
  row.parent = parent;
  return row;
}

TEST(WindowTree, RowsStayInTreeOrder) {
  // 1 { 2 { 3 } } 4, then where a fifth row may go.
  const auto fresh = [] {
    WindowTree tree;
    tree.Append(Window(1, kNoRow));
    tree.Append(Window(2, 0));
    tree.Append(Window(3, 1));
    return tree;
  };
  {
    WindowTree tree = fresh();
    EXPECT_EQ(tree[2].depth, 2);
    // Under the last row's ancestors, or as a root: all still tree order.
    EXPECT_EQ(tree.Append(Window(4, 0)), 3);
    EXPECT_EQ(tree[3].depth, 1);
    EXPECT_EQ(tree.Append(Window(5, kNoRow)), 4);
    EXPECT_EQ(tree[4].depth, 0);
  }
  struct Case {
    const char* name;
    Row parent;
  };
  const Case refused[] = {
      {"under a row whose subtree is closed", 1},
      {"under a deeper row whose subtree is closed", 2},
      {"under a row not yet made", 7},
      {"under a negative row", -2},
  };
  for (const Case& c : refused) {
    WindowTree tree = fresh();
    tree.Append(Window(4, 0));  // closes the subtree of row 1
    EXPECT_THROW(tree.Append(Window(9, c.parent)), std::invalid_argument) << c.name;
    EXPECT_EQ(tree.Count(), 4u) << c.name;
  }
}

TEST(WindowTree, AWindowMetTwiceIsFoundAtItsFirstRow) {
  WindowTree tree;
  tree.Append(Window(7, kNoRow));
  tree.Append(Window(8, kNoRow));
  tree.Append(Window(7, 1));
  EXPECT_EQ(tree.RowOf(7), 0);
  EXPECT_EQ(tree.RowOf(8), 1);
  EXPECT_EQ(tree.RowOf(9), kNoRow);
  EXPECT_EQ(tree.HandleOf(2), 7u);
  EXPECT_EQ(tree.HandleOf(kNoRow), 0u);
  EXPECT_EQ(tree.HandleOf(3), 0u);
}

TEST(WindowTree, IdentitiesAreReadInOneBatchWhenFirstAskedFor) {
  std::vector<std::vector<HWND>> asked;
  WindowTree tree([&](const std::vector<HWND>& windows) {
    asked.push_back(windows);
    // One short: a reader that gave fewer leaves the rest unknown.
    std::vector<WindowIdentity> identities;
    for (std::size_t i = 0; i + 1 < windows.size(); ++i) identities.push_back({"i", "C", windows[i]});
    return identities;
  });
  tree.Append(Window(10, kNoRow));
  tree.Append(Window(11, 0));
  tree.Append(Window(12, kNoRow));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(tree.Identity(1).pid, 11u);
  EXPECT_EQ(tree.Identity(0).className, "C");
  EXPECT_EQ(tree.Identity(2).pid, std::nullopt);
  EXPECT_EQ(tree.Identity(5).className, "");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<HWND>{10, 11, 12}));

  // A copy answers from what was read.
  const WindowTree copy = tree;
  EXPECT_EQ(copy.Identity(0).pid, 10u);
  EXPECT_EQ(asked.size(), 1u);

  const WindowTree unread;
  EXPECT_EQ(unread.Identity(0).instance, "");
  WindowTree withoutReader;
  withoutReader.Append(Window(1, kNoRow));
  EXPECT_EQ(withoutReader.Identity(0).pid, std::nullopt);
}

}  // namespace
}  // namespace vitrine
