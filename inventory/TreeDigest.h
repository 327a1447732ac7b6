#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "inventory/WindowTree.h"

namespace vitrine {

// A digest of which windows a tree lists, each with its parent's handle and
// its caption, in any order of siblings (the sum of an FNV-1a hash per
// row): two trees of one desktop whose windows were restacked in between
// still agree. The start-up benchmark holds the program's first tree to a
// walk of its own by it.
inline std::uint64_t TreeDigest(const WindowTree& tree) {
  std::uint64_t sum = 0;
  for (const WindowRow& row : tree.Rows()) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&](const void* bytes, std::size_t length) {
      for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<const unsigned char*>(bytes)[i];
        hash *= 1099511628211ull;
      }
    };
    const HWND handle = row.handle;
    const HWND parent = tree.HandleOf(row.parent);
    add(&handle, sizeof handle);
    add(&parent, sizeof parent);
    add(row.caption.data(), row.caption.size());
    sum += hash;
  }
  return sum;
}

}  // namespace vitrine
