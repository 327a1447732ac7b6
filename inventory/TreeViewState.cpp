#include "inventory/TreeViewState.h"

#include <unordered_set>

namespace vitrine {

TreeViewState CarryViewState(const WindowTree& before, const TreeViewState& state, const WindowTree& after) {
  std::unordered_set<HWND> open;
  for (const WindowTree::Row row : state.expanded) {
    if (before.Valid(row)) open.insert(before[row].handle);
  }
  const auto carried = [&](WindowTree::Row row) {
    return before.Valid(row) ? after.RowOf(before[row].handle) : WindowTree::kNoRow;
  };
  TreeViewState kept;
  kept.selected = carried(state.selected);
  kept.top = carried(state.top);
  // The selection's ancestors are rows before it, so the rows stay in tree
  // order when they are merged in.
  std::vector<bool> opened(after.Count(), false);
  for (WindowTree::Row up = after.Valid(kept.selected) ? after[kept.selected].parent : WindowTree::kNoRow;
       up != WindowTree::kNoRow; up = after[up].parent) {
    opened[static_cast<std::size_t>(up)] = true;
  }
  for (WindowTree::Row row = 0; after.Valid(row); ++row) {
    if (opened[static_cast<std::size_t>(row)] || open.contains(after[row].handle)) kept.expanded.push_back(row);
  }
  return kept;
}

}  // namespace vitrine
