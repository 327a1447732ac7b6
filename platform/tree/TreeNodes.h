#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vitrine {

// Root of the objects a tree node can carry.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// The nodes of a tree view: captions, attached objects and their order,
// kept as plain data so the window walk can be tested without widgets and a
// view can show thousands of nodes after one bulk update.
//
// Nodes live in one flat array; parents, children and siblings are indices,
// so no operation recurses, however deep the tree.
class TreeNodes {
 public:
  using NodeId = int;
  static constexpr NodeId kNone = -1;

  TreeNodes() = default;
  TreeNodes(const TreeNodes&) = delete;
  TreeNodes& operator=(const TreeNodes&) = delete;
  ~TreeNodes();

  // Raised for every node that Clear removes, while its data is still
  // attached. The node owns its data: a handler that does nothing still
  // frees it.
  std::function<void(NodeId)> OnDeletion;
  // Raised after every change, or once at the outermost EndUpdate.
  std::function<void()> OnChanged;

  // Removes every node, raising OnDeletion for each.
  void Clear();

  // Appends a node as the last child of `parent`, or after all root nodes
  // when `parent` is kNone. Returns the new node.
  NodeId AddChildObject(NodeId parent, std::string caption, std::unique_ptr<TObject> data);

  // Makes room for `count` nodes in all, so that a bulk filling does not
  // move the nodes again and again.
  void Reserve(std::size_t count) { nodes_.reserve(count); }

  // Batches changes: OnChanged is raised once, at the outermost EndUpdate.
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();

  std::size_t Count() const { return nodes_.size(); }
  bool Valid(NodeId id) const { return id >= 0 && static_cast<std::size_t>(id) < nodes_.size(); }

  const std::string& Caption(NodeId id) const { return At(id).caption; }
  TObject* Data(NodeId id) const { return At(id).data.get(); }
  std::unique_ptr<TObject> TakeData(NodeId id) { return std::move(At(id).data); }

  NodeId Parent(NodeId id) const { return At(id).parent; }
  NodeId FirstChild(NodeId id) const { return At(id).firstChild; }
  NodeId NextSibling(NodeId id) const { return At(id).nextSibling; }
  NodeId PrevSibling(NodeId id) const { return At(id).prevSibling; }
  int ChildCount(NodeId id) const { return At(id).childCount; }
  // Position among its siblings, 0-based.
  int IndexInParent(NodeId id) const { return At(id).indexInParent; }
  // Depth below the root list: 0 for a root node.
  int Level(NodeId id) const { return At(id).level; }

  NodeId FirstRoot() const { return firstRoot_; }
  int RootCount() const { return rootCount_; }

 private:
  struct Node {
    NodeId parent = kNone;
    NodeId firstChild = kNone;
    NodeId lastChild = kNone;
    NodeId nextSibling = kNone;
    NodeId prevSibling = kNone;
    int childCount = 0;
    int indexInParent = 0;
    int level = 0;
    std::string caption;
    std::unique_ptr<TObject> data;
  };

  Node& At(NodeId id) { return nodes_[static_cast<std::size_t>(id)]; }
  const Node& At(NodeId id) const { return nodes_[static_cast<std::size_t>(id)]; }
  void Changed();

  std::vector<Node> nodes_;
  NodeId firstRoot_ = kNone;
  NodeId lastRoot_ = kNone;
  int rootCount_ = 0;
  int updateDepth_ = 0;
};

}  // namespace vitrine
