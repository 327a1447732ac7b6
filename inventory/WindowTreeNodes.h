#pragma once

#include "inventory/WindowTree.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

// Shows `tree` in a tree view's nodes: removes every node (raising the
// deletion event for each, which frees its record), then adds a node for
// each row in the rows' order, captioned by the row and carrying a
// MyRecordObj with its handle and title. A node's id is its row in `tree`.
// The view hears of the change once, at the end, however the filling ends.
void ShowWindowTree(const WindowTree& tree, TreeNodes& nodes);

}  // namespace vitrine
