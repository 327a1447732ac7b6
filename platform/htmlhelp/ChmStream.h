#pragma once

// What the help file reader process (ChmReader.cpp) writes to the help
// engine: each stored file of the help file as a record of a 32-bit path
// length, the path, a 64-bit length and the bytes (little-endian), then the
// end mark in place of a path length. A stream without the end mark is a
// help file that could not be read.

#include <cstdint>

namespace vitrine::chm_stream {

inline constexpr std::uint32_t kEnd = 0xFFFFFFFFu;

// Larger stored files are left out: the help file's pages and pictures are
// small, and a damaged length must not make either side allocate more.
inline constexpr std::uint64_t kMaxObjectSize = 64u << 20;
// A help file holding more than this in all is refused.
inline constexpr std::uint64_t kMaxTotalSize = 256u << 20;
// The longest path a record may carry.
inline constexpr std::uint32_t kMaxPathLength = 4096;

}  // namespace vitrine::chm_stream
