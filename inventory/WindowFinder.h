#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowFacts.h"
#include "platform/desktop/WindowPick.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

// The tree's nodes in tree order (each node before its children, children in
// their order), and each window's first node in that order.
class TreeIndex {
 public:
  explicit TreeIndex(const TreeNodes& tree);

  const std::vector<TreeNodes::NodeId>& Order() const { return order_; }
  // The node's place in Order(); -1 for kNone or a node not in the tree.
  int Position(TreeNodes::NodeId node) const;
  // The first node of `window`, kNone when the tree does not list it.
  TreeNodes::NodeId NodeOf(HWND window) const;
  // The window a node stands for, 0 when it carries no record.
  HWND WindowOf(TreeNodes::NodeId node) const;

 private:
  const TreeNodes& tree_;
  std::vector<TreeNodes::NodeId> order_;
  std::vector<int> position_;
  std::unordered_map<HWND, TreeNodes::NodeId> nodeOf_;
};

// What a pick comes to in the tree.
struct PickChoice {
  HWND handle = 0;                            // the window picked, 0 for none
  TreeNodes::NodeId node = TreeNodes::kNone;  // its node; kNone when the tree does not list it
};

// The deepest window of the pick that the tree lists, or with Shift the
// top-level window; the deepest (or the top-level) window, unlisted, when
// the tree lists none of them.
PickChoice ChoosePicked(const TreeIndex& index, const PickedWindow& picked);

// A handle written as the program writes it or as X tools do: decimal,
// "$" and hexadecimal, or "0x" and hexadecimal. None for anything else or a
// number beyond 32 bits.
std::optional<HWND> ParseHandle(const std::string& text);

// What the find box looks for: the text anywhere in a window's title or
// WM_CLASS (instance or class), ignoring case; or the window whose handle or
// process id it names.
class WindowQuery {
 public:
  // `fold` turns a UTF-8 text into the form in which case no longer counts
  // (the same for the query, titles and classes).
  using Fold = std::function<std::string(const std::string&)>;
  WindowQuery(const std::string& text, Fold fold);

  bool Empty() const { return folded_.empty(); }
  bool Matches(HWND handle, const std::string& title, const WindowIdentity* identity) const;

 private:
  Fold fold_;
  std::string folded_;
  std::optional<HWND> handle_;
  std::optional<std::uint32_t> pid_;
};

// The nodes that match, in tree order. `identity` gives a window's identity
// or null when it is not known.
std::vector<TreeNodes::NodeId> MatchingNodes(const TreeNodes& tree, const TreeIndex& index, const WindowQuery& query,
                                             const std::function<const WindowIdentity*(HWND)>& identity);

// The match after `current` in tree order (before it when `forward` is
// false), round the end to the start; the first (or last) match when
// `current` is none. kNone when nothing matches.
TreeNodes::NodeId NextMatch(const TreeIndex& index, const std::vector<TreeNodes::NodeId>& matches,
                            TreeNodes::NodeId current, bool forward);

}  // namespace vitrine
