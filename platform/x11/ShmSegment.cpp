#include "platform/x11/ShmSegment.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

#include "platform/x11/XcbReply.h"

namespace vitrine {

ShmAttachments::~ShmAttachments() {
  for (const std::uint32_t segment : attached_) {
    xcb_discard_reply(connection_, xcb_shm_detach_checked(connection_, segment).sequence);
  }
  xcb_flush(connection_);
}

void ShmAttachments::Detach(std::uint32_t segment) {
  if (attached_.erase(segment) == 0) return;
  // No round trip: a failure (the server dropped it already) changes nothing.
  xcb_discard_reply(connection_, xcb_shm_detach_checked(connection_, segment).sequence);
  xcb_flush(connection_);
}

std::unique_ptr<ShmSegment> ShmSegment::Create(const std::shared_ptr<ShmAttachments>& server, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  xcb_connection_t* c = server->Connection();
  const std::uint32_t segment = xcb_generate_id(c);
  if (server->PassFds()) {
    // A memory file leaves nothing behind in the system's segment table,
    // whichever way this process ends.
    const int fd = memfd_create("vitrine-pixels", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
      mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (mapped == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    // XCB closes the descriptor once it is sent.
    if (!xcb::Check(c, xcb_shm_attach_fd_checked(c, segment, fd, 0))) {
      munmap(mapped, bytes);
      return nullptr;
    }
    server->Add(segment);
    return std::unique_ptr<ShmSegment>(
        new ShmSegment(server, segment, static_cast<std::uint8_t*>(mapped), bytes, /*mapped=*/true));
  }

  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* attached = shmat(id, nullptr, 0);
  if (attached == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const bool ok = xcb::Check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0));
  // Marked for removal at once: the memory lives while either side is still
  // attached and is freed by the system even if this process is killed.
  shmctl(id, IPC_RMID, nullptr);
  if (!ok) {
    shmdt(attached);
    return nullptr;
  }
  server->Add(segment);
  return std::unique_ptr<ShmSegment>(
      new ShmSegment(server, segment, static_cast<std::uint8_t*>(attached), bytes, /*mapped=*/false));
}

ShmSegment::~ShmSegment() {
  if (const auto server = server_.lock()) server->Detach(segment_);
  if (mapped_) {
    munmap(data_, size_);
  } else {
    shmdt(data_);
  }
}

}  // namespace vitrine
