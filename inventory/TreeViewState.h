#pragma once

#include <vector>

#include "inventory/WindowTree.h"

namespace vitrine {

// What of a tree view a person would lose when its tree is made anew: the
// open rows, the selected row and the first row on screen (kNoRow: none).
struct TreeViewState {
  std::vector<WindowTree::Row> expanded;  // in tree order
  WindowTree::Row selected = WindowTree::kNoRow;
  WindowTree::Row top = WindowTree::kNoRow;
};

// The state of a view of `after` that keeps `state`, a view of `before`,
// by the windows the rows stand for: every row of a window that had an
// open row is open, the first row of the window selected before is
// selected, with the rows above it opened so that it stays in view, and the
// first row of the window that was first on screen is first again. A
// window that `after` does not list leaves its part empty.
TreeViewState CarryViewState(const WindowTree& before, const TreeViewState& state, const WindowTree& after);

}  // namespace vitrine
