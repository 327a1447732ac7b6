#include "platform/x11/ShmSegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include "platform/x11/XcbReply.h"

namespace vitrine {

std::unique_ptr<ShmSegment> ShmSegment::Create(xcb_connection_t* connection, std::size_t bytes) {
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* mapped = shmat(id, nullptr, 0);
  if (mapped == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  const std::uint32_t segment = xcb_generate_id(connection);
  const bool attached =
      xcb::Check(connection, xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(id), 0));
  // Marked for removal at once: the memory lives while either side is still
  // attached and is freed by the system even if this process is killed.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(mapped);
    return nullptr;
  }
  return std::unique_ptr<ShmSegment>(new ShmSegment(connection, segment, static_cast<std::uint8_t*>(mapped), bytes));
}

ShmSegment::~ShmSegment() {
  xcb::Check(connection_, xcb_shm_detach_checked(connection_, segment_));
  shmdt(data_);
}

}  // namespace vitrine
