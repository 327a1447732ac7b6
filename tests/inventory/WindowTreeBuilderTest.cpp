#include "inventory/WindowTreeBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_map>

#include "inventory/HandleText.h"
#include "inventory/MyRecordObj.h"
#include "inventory/WindowParents.h"
#include "inventory/WindowTreeNodes.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using ::testing::ElementsAre;
using testing::Options;
using testing::TreeLines;

struct HandleCase {
  HWND handle;
  const char* decimal;
  const char* hex;
};

TEST(HandleText, DecimalAndHexForms) {
  const HandleCase cases[] = {
      {0, "0", "0000"},
      {18, "18", "0012"},
      {1234, "1234", "04D2"},
      {66104, "66104", "10238"},
      {2147483648u, "2147483648", "80000000"},
      {4294967295u, "4294967295", "FFFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandleDecimal(c.handle), c.decimal) << c.handle;
    EXPECT_EQ(HandleHex(c.handle), c.hex) << c.handle;
  }
}

// A desktop whose handles are no numbers for a person gives its own names,
// which stand in place of both number forms.
TEST(HandleText, ADesktopsOwnNameStandsForTheNumbers) {
  const HandleLabelTexts numbers = HandleLabels(18);
  EXPECT_EQ(numbers.decimal, "18");
  EXPECT_EQ(numbers.hex, "$0012");
  const HandleLabelTexts named = HandleLabels(18, "{1a2b3c4d}");
  EXPECT_EQ(named.decimal, "{1a2b3c4d}");
  EXPECT_EQ(named.hex, "");
  const struct {
    const char* title;
    const char* ticked;
    const char* caption;
  } cases[] = {
      {"Report", "", "Report"},
      {"Report", "SX", "{1a2b3c4d}  Report"},
      {"", "", "{1a2b3c4d}"},
      {"", "X", "{1a2b3c4d}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeCaption(1234, c.title, Options(c.ticked), "{1a2b3c4d}"), c.caption) << c.title << c.ticked;
  }
}

struct CaptionCase {
  const char* name;
  const char* title;
  const char* ticked;
  const char* caption;
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class NodeCaptionTable : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(NodeCaptionTable, FollowsTheOptions) {
  const auto& c = GetParam();
  EXPECT_EQ(NodeCaption(1234, c.title, Options(c.ticked)), c.caption);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeCaptionTable,
                         ::testing::Values(CaptionCase{"TitledPlain", "Report", "", "Report"},
                                           CaptionCase{"TitledHexAloneChangesNothing", "Report", "X", "Report"},
                                           CaptionCase{"TitledWithHandle", "Report", "S", "1234  Report"},
                                           CaptionCase{"TitledWithHexHandle", "Report", "SX", "04D2  Report"},
                                           CaptionCase{"UntitledIsHandleEvenWithoutShowHandls", "", "", "1234"},
                                           CaptionCase{"UntitledHex", "", "X", "04D2"},
                                           CaptionCase{"UntitledIgnoresShowHandls", "", "SX", "04D2"},
                                           CaptionCase{"OtherOptionsDoNotMatter", "Report", "VMC", "Report"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ListingCase {
  const char* name;
  bool shown, titled, topLevel;
  const char* ticked;
  bool listed;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingRuleTable : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingRuleTable, DecidesWhoGetsANode) {
  const auto& c = GetParam();
  EXPECT_EQ(IsListed(c.shown, c.titled, c.topLevel, Options(c.ticked)), c.listed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingRuleTable,
                         ::testing::Values(ListingCase{"ShownTitled", true, true, true, "", true},
                                           ListingCase{"HiddenTitled", false, true, false, "", false},
                                           ListingCase{"HiddenTitledShowNotVisible", false, true, false, "V", true},
                                           ListingCase{"UntitledTopNeedsMain", true, false, true, "C", false},
                                           ListingCase{"UntitledTopWithMain", true, false, true, "M", true},
                                           ListingCase{"UntitledChildNeedsChild", true, false, false, "M", false},
                                           ListingCase{"UntitledChildWithChild", true, false, false, "C", true},
                                           ListingCase{"HiddenUntitledNeedsBoth", false, false, false, "C", false},
                                           ListingCase{"HiddenUntitledWithBoth", false, false, false, "VC", true},
                                           ListingCase{"HandleOptionsDoNotList", true, false, true, "SX", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A small desktop whose shape exercises every placement rule:
//   Alpha (shown) > "" (shown) > Grandchild; Alpha > Two > Deep
//   "" (untitled top) > Bee child
//   Gamma (unmapped) > Hidden kid
//   Delta (shown)
class WalkShape : public ::testing::Test {
 protected:
  void SetUp() override {
    alpha = desktop.Add(0, "Alpha", true, 0x100);
    const HWND blank = desktop.Add(alpha, "", true, 0x101);
    desktop.Add(blank, "Grandchild", true, 0x102);
    const HWND two = desktop.Add(alpha, "Two", true, 0x103);
    desktop.Add(two, "Deep", true, 0x104);
    const HWND untitled = desktop.Add(0, "", true, 0x200);
    desktop.Add(untitled, "Bee child", true, 0x201);
    const HWND gamma = desktop.Add(0, "Gamma", false, 0x300);
    desktop.Add(gamma, "Hidden kid", true, 0x301);
    desktop.Add(0, "Delta", true, 0x400);
  }

  std::vector<std::string> Walk(const std::string& ticked) {
    tree = WindowTreeBuilder(desktop).BuildWindowTree(0, Options(ticked));
    return TreeLines(tree);
  }

  FakeDesktop desktop;
  WindowTree tree;
  HWND alpha = 0;
};

TEST_F(WalkShape, AllUntickedListsShownTitledWindowsOnly) {
  // Grandchild of an unlisted child goes under the grandparent's node (no
  // node at its parent's level yet); Bee child of the unlisted untitled top
  // goes under Alpha, the last root added before it.
  EXPECT_THAT(Walk(""), ElementsAre("Alpha", "  Grandchild", "  Two", "    Deep", "  Bee child", "Delta"));
}

TEST_F(WalkShape, EmptyTitleBoxesListUntitledWindows) {
  EXPECT_THAT(Walk("MC"),
              ElementsAre("Alpha", "  257", "    Grandchild", "  Two", "    Deep", "512", "  Bee child", "Delta"));
  // Main alone: the untitled child stays out, the untitled top comes in.
  EXPECT_THAT(Walk("M"), ElementsAre("Alpha", "  Grandchild", "  Two", "    Deep", "512", "  Bee child", "Delta"));
}

TEST_F(WalkShape, ShowNotVisibleBringsHiddenWindowsAndTheirChildren) {
  // Hidden kid is mapped but its parent is not, so it is never shown itself.
  EXPECT_THAT(Walk(""), ::testing::Not(::testing::Contains("  Hidden kid")));
  EXPECT_THAT(Walk("V"), ElementsAre("Alpha", "  Grandchild", "  Two", "    Deep", "  Bee child", "Gamma",
                                     "  Hidden kid", "Delta"));
}

TEST_F(WalkShape, HexWithoutShowHandlsChangesOnlyUntitledCaptions) {
  EXPECT_THAT(Walk("XMC"),
              ElementsAre("Alpha", "  0101", "    Grandchild", "  Two", "    Deep", "0200", "  Bee child", "Delta"));
  EXPECT_THAT(Walk("SXMC"), ElementsAre("0100  Alpha", "  0101", "    0102  Grandchild", "  0103  Two",
                                        "    0104  Deep", "0200", "  0201  Bee child", "0400  Delta"));
}

TEST_F(WalkShape, RowsAndTheirNodesRecordsCarryHandleAndTitle) {
  Walk("C");
  ASSERT_GE(tree.Count(), 2u);
  EXPECT_EQ(tree[0].handle, alpha);
  EXPECT_EQ(tree[0].title, "Alpha");
  EXPECT_EQ(tree[1].handle, 0x101u);
  EXPECT_EQ(tree[1].parent, 0);
  EXPECT_EQ(tree[1].title, "");
  EXPECT_TRUE(tree[1].shown);
  TreeNodes nodes;
  ShowWindowTree(tree, nodes);
  const auto root = nodes.FirstRoot();
  const auto* record = dynamic_cast<const MyRecordObj*>(nodes.Data(root));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Handle, alpha);
  EXPECT_EQ(record->Title, "Alpha");
  const auto* untitled = dynamic_cast<const MyRecordObj*>(nodes.Data(nodes.FirstChild(root)));
  ASSERT_NE(untitled, nullptr);
  EXPECT_EQ(untitled->Handle, 0x101u);
  EXPECT_EQ(untitled->Title, "");
}

TEST_F(WalkShape, RebuildFreesEveryOldRecordAndGivesTheSameTree) {
  TreeNodes nodes;
  std::vector<HWND> deleted;
  nodes.OnDeletion = [&](TreeNodes::NodeId n) {
    deleted.push_back(dynamic_cast<MyRecordObj&>(*nodes.Data(n)).Handle);
    nodes.TakeData(n).reset();
  };
  const auto first = Walk("VMC");
  ShowWindowTree(tree, nodes);
  const std::size_t count = nodes.Count();
  EXPECT_EQ(count, tree.Count());
  EXPECT_TRUE(deleted.empty());
  const auto second = Walk("VMC");
  ShowWindowTree(tree, nodes);
  EXPECT_EQ(first, second);
  EXPECT_EQ(TreeLines(nodes), second);
  EXPECT_EQ(deleted.size(), count);
  // `nodes` outlives `deleted`.
  nodes.OnDeletion = nullptr;
}

// The tree puts Bee child under Alpha; its parent is the untitled top all
// the same, and every window of the hierarchy has one, listed or not.
TEST_F(WalkShape, WindowParentsAreTheHierarchysNotTheTreesPlacement) {
  const std::unordered_map<HWND, HWND> parents = WindowParents(desktop, 0);
  const std::unordered_map<HWND, HWND> expected = {
      {0x100, 0}, {0x101, 0x100}, {0x102, 0x101}, {0x103, 0x100}, {0x104, 0x103},
      {0x200, 0}, {0x201, 0x200}, {0x300, 0},     {0x301, 0x300}, {0x400, 0},
  };
  EXPECT_EQ(parents, expected);
}

TEST(WalkOrder, UnlistedFirstTopLevelWindowsGiveRootsAheadOfTheFirstListed) {
  FakeDesktop desktop;
  const HWND frame1 = desktop.Add(0, "");
  desktop.Add(frame1, "Editor");
  const HWND frame2 = desktop.Add(0, "");
  desktop.Add(frame2, "Terminal");
  desktop.Add(0, "Panel");
  desktop.Add(0, "");
  EXPECT_THAT(TreeLines(WindowTreeBuilder(desktop).BuildWindowTree(0, {})), ElementsAre("Editor", "Terminal", "Panel"));
}

TEST(WalkOrder, EmptyDesktopGivesEmptyTree) {
  FakeDesktop desktop;
  WindowTreeBuilder builder(desktop);
  EXPECT_TRUE(builder.BuildWindowTree(0, Options("VMC")).Empty());
  EXPECT_EQ(builder.CurrentTop, 0u);
}

TEST(WalkTitles, LongTitlesAreCutTo254Characters) {
  FakeDesktop desktop;
  desktop.Add(0, std::string(300, 'x'));
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";  // é, two bytes each
  desktop.Add(0, accented);
  const WindowTree tree = WindowTreeBuilder(desktop).BuildWindowTree(0, {});
  ASSERT_EQ(tree.Count(), 2u);
  EXPECT_EQ(tree[0].caption, std::string(254, 'x'));
  EXPECT_EQ(tree[0].title, std::string(254, 'x'));
  EXPECT_EQ(tree[1].caption, accented.substr(0, 508));
}

TEST(WalkTitles, InvalidBytesBecomeReplacementCharacters) {
  FakeDesktop desktop;
  desktop.Add(0, "ab\xFF\xC3(c");
  const WindowTree tree = WindowTreeBuilder(desktop).BuildWindowTree(0, {});
  ASSERT_EQ(tree.Count(), 1u);
  EXPECT_EQ(tree[0].caption, "ab\xEF\xBF\xBD\xEF\xBF\xBD(c");
}

// Names the windows it was given as a Wayland desktop does.
class NamingDesktop final : public WindowHierarchy {
 public:
  NamingDesktop(FakeDesktop& inner, std::unordered_map<HWND, std::string> names)
      : inner_(inner), names_(std::move(names)) {}
  HWND GetWindow(HWND w, unsigned c) override { return inner_.GetWindow(w, c); }
  HWND FindWindowExA(HWND p, HWND a) override { return inner_.FindWindowExA(p, a); }
  int GetWindowTextA(HWND w, std::string& text, int max) override { return inner_.GetWindowTextA(w, text, max); }
  bool IsWindowVisible(HWND w) override { return inner_.IsWindowVisible(w); }
  std::string HandleName(HWND w) override { return names_.contains(w) ? names_.at(w) : std::string(); }

 private:
  FakeDesktop& inner_;
  std::unordered_map<HWND, std::string> names_;
};

TEST(WalkTitles, RowsOfANamingDesktopCarryAndShowItsNames) {
  FakeDesktop desktop;
  const HWND top = desktop.Add(0, "Top", true, 0x10);
  desktop.Add(top, "", true, 0x11);
  desktop.Add(0, "Numbered", true, 0x12);
  NamingDesktop naming(desktop, {{0x10, "{1a2b3c4d}"}, {0x11, "{00ff00ff}"}});
  const WindowTree tree = WindowTreeBuilder(naming).BuildWindowTree(0, Options("SC"));
  EXPECT_THAT(TreeLines(tree), ElementsAre("{1a2b3c4d}  Top", "  {00ff00ff}", "18  Numbered"));
  ASSERT_EQ(tree.Count(), 3u);
  EXPECT_EQ(tree[0].name, "{1a2b3c4d}");
  EXPECT_EQ(tree[1].handle, 0x11u);
  EXPECT_EQ(tree[2].name, "");
}

// Destroys one window at the moment the walk reads its text, as another
// program may at any time.
class VanishingDesktop final : public WindowHierarchy {
 public:
  VanishingDesktop(FakeDesktop& inner, HWND victim) : inner_(inner), victim_(victim) {}
  HWND GetWindow(HWND w, unsigned c) override { return inner_.GetWindow(w, c); }
  HWND FindWindowExA(HWND p, HWND a) override { return inner_.FindWindowExA(p, a); }
  int GetWindowTextA(HWND w, std::string& text, int max) override {
    if (w == victim_) inner_.Destroy(w);
    return inner_.GetWindowTextA(w, text, max);
  }
  bool IsWindowVisible(HWND w) override { return inner_.IsWindowVisible(w); }

 private:
  FakeDesktop& inner_;
  HWND victim_;
};

TEST(WalkVanishing, AWindowGoneDuringTheWalkEndsItsLevel) {
  FakeDesktop desktop;
  const HWND top = desktop.Add(0, "Top");
  desktop.Add(top, "Before");
  const HWND victim = desktop.Add(top, "Victim");
  desktop.Add(victim, "Victim's child");
  desktop.Add(top, "After");
  desktop.Add(0, "Next top");
  VanishingDesktop vanishing(desktop, victim);
  const WindowTree tree = WindowTreeBuilder(vanishing).BuildWindowTree(0, Options("VC"));
  // Listed as untitled (hidden boxes ticked), not shown, no children, and
  // "After" is not reached; the next top-level window still is.
  EXPECT_THAT(TreeLines(tree), ElementsAre("Top", "  Before", "  " + HandleDecimal(victim), "Next top"));
  EXPECT_FALSE(tree[2].shown);
}

// The walk, the filling of a view's nodes and their clearing keep their own
// stacks: on a thread with a small stack, a nest far deeper than that stack
// could hold as recursion is walked to the bottom.
TEST(WalkDepth, TenThousandNestedWindowsNeedNoDeepStack) {
  constexpr int kDepth = 10'000;
  FakeDesktop desktop;
  HWND parent = desktop.Add(0, "level 0");
  for (int i = 1; i <= kDepth; ++i) parent = desktop.Add(parent, i == kDepth ? "bottom" : "");
  desktop.Add(0, "after the nest");
  TreeNodes tree;
  testing::RunOnSmallStack([&] {
    WindowTreeBuilder builder(desktop);
    const WindowTree deep = builder.BuildWindowTree(0, Options("C"));
    ASSERT_EQ(deep.Count(), static_cast<std::size_t>(kDepth) + 2);
    EXPECT_EQ(deep[kDepth].caption, "bottom");
    EXPECT_EQ(deep[kDepth].depth, kDepth);
    EXPECT_EQ(deep.RowOf(parent), kDepth);
    ShowWindowTree(deep, tree);
    const auto deepest = static_cast<TreeNodes::NodeId>(kDepth);
    EXPECT_EQ(tree.Caption(deepest), "bottom");
    EXPECT_EQ(tree.Level(deepest), kDepth);
    EXPECT_EQ(tree.RootCount(), 2);
    ShowWindowTree(builder.BuildWindowTree(0, Options("")), tree);  // clearing the deep tree is flat too
    EXPECT_THAT(TreeLines(tree), ElementsAre("level 0", "  bottom", "after the nest"));
    const std::unordered_map<HWND, HWND> parents = WindowParents(desktop, 0);
    EXPECT_EQ(parents.size(), static_cast<std::size_t>(kDepth) + 2);
    EXPECT_EQ(parents.at(parent), parent - 1);
  });
}

}  // namespace
}  // namespace vitrine
