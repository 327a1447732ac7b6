#pragma once

#include <cstddef>

namespace vitrine {

// Where WriteBmpStream puts its bytes as it makes them (memory in the
// tests); files are saved whole through ReplacingFile instead.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Stores `size` bytes from `data`; returns how many were stored, fewer
  // when the sink is full or failed. Never raises.
  virtual std::size_t Write(const void* data, std::size_t size) = 0;
};

}  // namespace vitrine
