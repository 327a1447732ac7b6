// What Follow Desktop keeps of the tree view when the tree is made anew.
#include "inventory/TreeViewState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vitrine {
namespace {

using Row = WindowTree::Row;
constexpr Row kNoRow = WindowTree::kNoRow;

// A tree from its windows in tree order, each as its handle preceded by a
// dot a level: {"1", ".2", "..3", "4"} is 1 { 2 { 3 } } and 4.
WindowTree TreeOf(const std::vector<std::string>& lines) {
  WindowTree tree;
  std::vector<Row> path;
  for (const std::string& line : lines) {
    const std::size_t depth = line.find_first_not_of('.');
    path.resize(depth);
    WindowRow row;
    row.handle = static_cast<HWND>(std::stoul(line.substr(depth)));
    row.parent = path.empty() ? kNoRow : path.back();
    path.push_back(tree.Append(std::move(row)));
  }
  return tree;
}

struct CarryCase {
  const char* name;
  std::vector<std::string> before;
  TreeViewState state;  // rows of `before`
  std::vector<std::string> after;
  TreeViewState kept;  // rows of `after`
};
void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class CarryViewStateTable : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryViewStateTable, KeepsTheViewByItsWindows) {
  const CarryCase& c = GetParam();
  const TreeViewState kept = CarryViewState(TreeOf(c.before), c.state, TreeOf(c.after));
  EXPECT_EQ(kept.expanded, c.kept.expanded);
  EXPECT_EQ(kept.selected, c.kept.selected);
  EXPECT_EQ(kept.top, c.kept.top);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarryViewStateTable,
    ::testing::Values(
        CarryCase{"TheSameTreeKeepsEverything",
                  {"1", ".2", "..3", "4"},
                  {{0, 1}, 2, 1},
                  {"1", ".2", "..3", "4"},
                  {{0, 1}, 2, 1}},
        CarryCase{
            "AWindowOpenedAboveMovesEveryRowDown", {"1", ".2", "4"}, {{0}, 1, 2}, {"9", "1", ".2", "4"}, {{1}, 2, 3}},
        CarryCase{"AClosedWindowTakesItsOpennessAndTheSelectionWithIt",
                  {"1", ".2", "..3", "4", ".5"},
                  {{0, 1, 3}, 2, 0},
                  {"1", ".2", "4", ".5"},
                  {{0, 1, 2}, kNoRow, 0}},
        CarryCase{"TheSelectionMovedUnderClosedRowsOpensThem",
                  {"1", "2", ".3"},
                  {{1}, 2, 0},
                  {"1", ".5", "..3", "2"},
                  {{0, 1, 3}, 2, 0}},
        CarryCase{"AWindowListedTwiceOpensBothRowsAndSelectsTheFirst",
                  {"1", ".2"},
                  {{0}, 1, kNoRow},
                  {"1", ".2", "3", ".1", "..2"},
                  {{0, 3}, 1, kNoRow}},
        CarryCase{
            "TheFirstRowOnScreenGoneLeavesNone", {"1", "2", "3"}, {{}, kNoRow, 1}, {"1", "3"}, {{}, kNoRow, kNoRow}},
        CarryCase{"AFirstTreeKeepsNothing", {}, {}, {"1", ".2"}, {{}, kNoRow, kNoRow}},
        CarryCase{"AnEmptyTreeAfterKeepsNothing", {"1", ".2"}, {{0}, 1, 0}, {}, {{}, kNoRow, kNoRow}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vitrine
