#pragma once

// What make_desktop reported of the windows it made, so that a benchmark of
// the window walk checks that its walk found them all instead of timing a
// walk that broke off early.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "inventory/MyRecordObj.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine::bench {

struct MadeDesktop {
  std::size_t windows = 0;  // every window it made
  std::size_t listed = 0;   // those titled and shown
  std::uint32_t idBase = 0;
  std::uint32_t idMask = 0;

  // The four numbers after "ready" in make_desktop's line:
  // WINDOWS LISTED ID_BASE ID_MASK.
  static std::optional<MadeDesktop> Parse(char** numbers) {
    MadeDesktop made;
    std::uint64_t values[4];
    for (int i = 0; i < 4; ++i) {
      char* end = nullptr;
      values[i] = std::strtoull(numbers[i], &end, 10);
      if (end == numbers[i] || *end != '\0') return std::nullopt;
    }
    made.windows = static_cast<std::size_t>(values[0]);
    made.listed = static_cast<std::size_t>(values[1]);
    made.idBase = static_cast<std::uint32_t>(values[2]);
    made.idMask = static_cast<std::uint32_t>(values[3]);
    return made;
  }

  // How many nodes of `tree` stand for windows make_desktop made: a walk
  // with every option ticked must give `windows`, one with none `listed`.
  std::size_t NodesOfItsWindows(const TreeNodes& tree) const {
    std::size_t count = 0;
    for (TreeNodes::NodeId n = 0; tree.Valid(n); ++n) {
      const auto* record = static_cast<const MyRecordObj*>(tree.Data(n));
      if ((record->Handle & ~idMask) == idBase) ++count;
    }
    return count;
  }
};

}  // namespace vitrine::bench
