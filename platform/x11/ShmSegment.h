#pragma once

#include "platform/x11/BackendOnly.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>

struct xcb_connection_t;

namespace vitrine {

// The MIT-SHM segments attached to the X server of one connection. Segments
// may outlive their user (a picture kept after the grab's side is gone):
// those still attached when this goes away are detached then, and a segment
// released later only gives back its own memory.
class ShmAttachments {
 public:
  // `passFds`: the server takes a memory file through the connection (MIT-SHM
  // 1.2 on a local socket); else System V segments are used.
  ShmAttachments(xcb_connection_t* connection, bool passFds) : connection_(connection), passFds_(passFds) {}
  ShmAttachments(const ShmAttachments&) = delete;
  ShmAttachments& operator=(const ShmAttachments&) = delete;
  ~ShmAttachments();

  xcb_connection_t* Connection() const { return connection_; }
  bool PassFds() const { return passFds_; }
  // Segments attached and not yet detached.
  std::size_t Attached() const { return attached_.size(); }

 private:
  friend class ShmSegment;
  void Add(std::uint32_t segment) { attached_.insert(segment); }
  void Detach(std::uint32_t segment);

  xcb_connection_t* connection_;
  bool passFds_;
  std::unordered_set<std::uint32_t> attached_;
};

// Memory shared between this process and the X server, which reads and
// writes it for MIT-SHM requests.
class ShmSegment {
 public:
  // Null when the memory cannot be had or the server refuses to attach it
  // (a server on another machine, for one).
  static std::unique_ptr<ShmSegment> Create(const std::shared_ptr<ShmAttachments>& server, std::size_t bytes);

  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;
  // Detached from the server (unless its attachments went first) and
  // unmapped here; the system frees the memory once neither side maps it.
  ~ShmSegment();

  std::uint32_t Id() const { return segment_; }
  std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // Whether the segment is attached through `server`.
  bool AttachedTo(const ShmAttachments& server) const { return !server_.expired() && serverKey_ == &server; }

 private:
  ShmSegment(const std::shared_ptr<ShmAttachments>& server, std::uint32_t segment, std::uint8_t* data, std::size_t size,
             bool mapped)
      : server_(server), serverKey_(server.get()), segment_(segment), data_(data), size_(size), mapped_(mapped) {}

  std::weak_ptr<ShmAttachments> server_;
  const ShmAttachments* serverKey_;
  std::uint32_t segment_;
  std::uint8_t* data_;
  std::size_t size_;
  bool mapped_;  // mmap of a memory file, else a System V attachment
};

}  // namespace vitrine
