#include "inventory/WindowTreeNodes.h"

#include <memory>
#include <type_traits>

#include "inventory/MyRecordObj.h"

namespace vitrine {

static_assert(std::is_same_v<WindowTree::Row, TreeNodes::NodeId> && WindowTree::kNoRow == TreeNodes::kNone,
              "a tree view's node ids are the rows of the tree it shows");

void ShowWindowTree(const WindowTree& tree, TreeNodes& nodes) {
  nodes.BeginUpdate();
  struct EndUpdate {
    TreeNodes& nodes;
    ~EndUpdate() { nodes.EndUpdate(); }
  } endUpdate{nodes};

  nodes.Clear();
  nodes.Reserve(tree.Count());
  for (const WindowRow& row : tree.Rows()) {
    auto record = std::make_unique<MyRecordObj>();
    record->Handle = row.handle;
    record->Title = row.title;
    // Rows come parents first, so each node's id is its row.
    nodes.AddChildObject(row.parent, row.caption, std::move(record));
  }
}

}  // namespace vitrine
