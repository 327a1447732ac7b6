#pragma once

#include "platform/x11/BackendOnly.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace vitrine {

// A System V shared memory segment attached both here and by the X server
// (MIT-SHM), for images the server writes straight into our memory.
class ShmSegment {
 public:
  // Null when the segment cannot be made or the server refuses to attach it
  // (a server on another machine, for one).
  static std::unique_ptr<ShmSegment> Create(xcb_connection_t* connection, std::size_t bytes);

  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;
  ~ShmSegment();

  std::uint32_t Id() const { return segment_; }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  ShmSegment(xcb_connection_t* connection, std::uint32_t segment, std::uint8_t* data, std::size_t size)
      : connection_(connection), segment_(segment), data_(data), size_(size) {}

  xcb_connection_t* connection_;
  std::uint32_t segment_;
  std::uint8_t* data_;  // our mapping, detached by the destructor
  std::size_t size_;
};

}  // namespace vitrine
