#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "inventory/MyRecordObj.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

// A digest of which windows a tree lists, each with its parent's handle and
// its caption, in any order of siblings (the sum of an FNV-1a hash per
// node): two trees of one desktop whose windows were restacked in between
// still agree. The start-up benchmark holds the program's first tree to a
// walk of its own by it.
inline std::uint64_t TreeDigest(const TreeNodes& tree) {
  std::uint64_t sum = 0;
  for (TreeNodes::NodeId n = 0; tree.Valid(n); ++n) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&](const void* bytes, std::size_t length) {
      for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<const unsigned char*>(bytes)[i];
        hash *= 1099511628211ull;
      }
    };
    const auto handleOf = [&](TreeNodes::NodeId node) {
      const auto* record = static_cast<const MyRecordObj*>(tree.Data(node));
      return record != nullptr ? record->Handle : HWND{0};
    };
    const HWND handle = handleOf(n);
    const HWND parent = tree.Parent(n) == TreeNodes::kNone ? 0 : handleOf(tree.Parent(n));
    add(&handle, sizeof handle);
    add(&parent, sizeof parent);
    const std::string& caption = tree.Caption(n);
    add(caption.data(), caption.size());
    sum += hash;
  }
  return sum;
}

}  // namespace vitrine
