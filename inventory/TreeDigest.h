#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inventory/MyRecordObj.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

// A digest of a tree's shape, handles and captions (FNV-1a over each node's
// level, handle and caption in display order), so that two trees can be
// compared by a line of text: the start-up benchmark holds the program's
// first tree to a walk of its own this way.
inline std::uint64_t TreeDigest(const TreeNodes& tree) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto add = [&](const void* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      hash ^= static_cast<const unsigned char*>(bytes)[i];
      hash *= 1099511628211ull;
    }
  };
  std::vector<TreeNodes::NodeId> stack;
  std::vector<TreeNodes::NodeId> roots;
  for (auto n = tree.FirstRoot(); n != TreeNodes::kNone; n = tree.NextSibling(n)) roots.push_back(n);
  stack.assign(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const auto n = stack.back();
    stack.pop_back();
    const int level = tree.Level(n);
    add(&level, sizeof level);
    const auto* record = static_cast<const MyRecordObj*>(tree.Data(n));
    const HWND handle = record != nullptr ? record->Handle : 0;
    add(&handle, sizeof handle);
    const std::string& caption = tree.Caption(n);
    add(caption.data(), caption.size() + 1);
    const std::size_t first = stack.size();
    for (auto c = tree.FirstChild(n); c != TreeNodes::kNone; c = tree.NextSibling(c)) stack.push_back(c);
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
  return hash;
}

}  // namespace vitrine
