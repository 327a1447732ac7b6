#include "platform/tree/TreeNodes.h"

#include <stdexcept>

namespace vitrine {

TreeNodes::~TreeNodes() {
  // Records still in the tree go with it, through the same deletion event.
  OnChanged = nullptr;
  Clear();
}

void TreeNodes::Clear() {
  if (OnDeletion) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) OnDeletion(static_cast<NodeId>(i));
  }
  nodes_.clear();
  firstRoot_ = lastRoot_ = kNone;
  rootCount_ = 0;
  Changed();
}

TreeNodes::NodeId TreeNodes::AddChildObject(NodeId parent, std::string caption, std::unique_ptr<TObject> data) {
  if (parent != kNone && !Valid(parent)) throw std::out_of_range("TreeNodes: no such parent node");
  const auto id = static_cast<NodeId>(nodes_.size());
  Node node;
  node.parent = parent;
  node.caption = std::move(caption);
  node.data = std::move(data);
  if (parent == kNone) {
    node.prevSibling = lastRoot_;
    node.indexInParent = rootCount_;
    if (lastRoot_ != kNone) {
      At(lastRoot_).nextSibling = id;
    } else {
      firstRoot_ = id;
    }
    lastRoot_ = id;
    ++rootCount_;
  } else {
    Node& p = At(parent);
    node.prevSibling = p.lastChild;
    node.indexInParent = p.childCount;
    node.level = p.level + 1;
    if (p.lastChild != kNone) {
      At(p.lastChild).nextSibling = id;
    } else {
      p.firstChild = id;
    }
    p.lastChild = id;
    ++p.childCount;
  }
  nodes_.push_back(std::move(node));
  Changed();
  return id;
}

void TreeNodes::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) Changed();
}

void TreeNodes::Changed() {
  if (updateDepth_ == 0 && OnChanged) OnChanged();
}

}  // namespace vitrine
