#pragma once

#include <string>
#include <vector>

#include "inventory/WindowTree.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine::testing {

// Tree options from the letters of the ticked boxes: V "Show Not Visible",
// S "ShowHandls", X "Handle As Hex", M "Main", C "Child".
inline TreeOptions Options(const std::string& ticked) {
  TreeOptions o;
  o.Visible = ticked.find('V') != std::string::npos;
  o.Handls = ticked.find('S') != std::string::npos;
  o.Hex = ticked.find('X') != std::string::npos;
  o.Main = ticked.find('M') != std::string::npos;
  o.Chiled = ticked.find('C') != std::string::npos;
  return o;
}

// The tree as one line per node in display order, indented two spaces a
// level, so a whole expected shape reads as a list.
inline std::vector<std::string> TreeLines(const TreeNodes& tree) {
  std::vector<std::string> lines;
  std::vector<TreeNodes::NodeId> pending;
  for (auto n = tree.FirstRoot(); n != TreeNodes::kNone; n = tree.NextSibling(n)) pending.push_back(n);
  std::vector<TreeNodes::NodeId> stack(pending.rbegin(), pending.rend());
  while (!stack.empty()) {
    const auto n = stack.back();
    stack.pop_back();
    lines.push_back(std::string(static_cast<std::size_t>(tree.Level(n)) * 2, ' ') + tree.Caption(n));
    std::vector<TreeNodes::NodeId> children;
    for (auto c = tree.FirstChild(n); c != TreeNodes::kNone; c = tree.NextSibling(c)) children.push_back(c);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return lines;
}

// The same for the rows of a WindowTree, which are in display order.
inline std::vector<std::string> TreeLines(const WindowTree& tree) {
  std::vector<std::string> lines;
  lines.reserve(tree.Count());
  for (const WindowRow& row : tree.Rows()) {
    lines.push_back(std::string(static_cast<std::size_t>(row.depth) * 2, ' ') + row.caption);
  }
  return lines;
}

}  // namespace vitrine::testing
