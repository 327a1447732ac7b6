#include "export/DragOut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/base/OwnedDescriptor.h"

namespace vitrine {
namespace {

// Writes all of `size` bytes, going on after an interrupted call.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

DragOut::~DragOut() { RemoveLast(); }

void DragOut::RemoveLast() noexcept {
  if (!last_.empty()) ::unlink(last_.c_str());
  last_.clear();
}

DraggedPicture DragOut::Prepare(const Bitmap32& picture, double dotsPerInch, bool keepAlpha) {
  DraggedPicture dragged;
  dragged.png = EncodePng(picture, dotsPerInch, keepAlpha);
  RemoveLast();
  if (folder_.empty() || folder_.front() != '/') return dragged;
  std::string name = folder_;
  if (name.back() != '/') name += '/';
  name += "vitrine-XXXXXX.png";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  // A fresh name, created exclusively with mode 0600.
  OwnedDescriptor file(::mkostemps(path.data(), 4, O_CLOEXEC));
  if (!file) return dragged;
  const bool written =
      ::fchmod(file.Get(), S_IRUSR | S_IWUSR) == 0 && WriteAll(file.Get(), dragged.png.data.get(), dragged.png.size);
  const bool closed = file.Close() == 0;
  if (!written || !closed) {
    ::unlink(path.data());
    return dragged;
  }
  last_ = path.data();
  dragged.file = last_;
  return dragged;
}

}  // namespace vitrine
