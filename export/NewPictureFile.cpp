#include "export/NewPictureFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "export/ExportFailures.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"

namespace vitrine {

namespace {

// Beyond this many taken names something other than earlier pictures is
// at work (a folder filled on purpose); the save gives up rather than try
// without end.
constexpr int kMaxNumber = 9999;

bool NoSpace(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

std::string WriteNewPngFile(const std::string& stem, const Bitmap32& picture, double dotsPerInch, bool keepAlpha) {
  const EncodedPng encoded = EncodePng(picture, dotsPerInch, keepAlpha);
  std::string path;
  int fd = -1;
  for (int number = 0; number <= kMaxNumber && fd < 0; ++number) {
    path = stem;
    if (number != 0) {
      path += '-';
      path += std::to_string(number);
    }
    path += ".png";
    // Exclusive: an existing name, a dangling link among them, is never
    // opened.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) {
      if (NoSpace(errno)) throw NoSpaceFailure(path);
      throw CreateFailure(path, errno);
    }
  }
  if (fd < 0) throw CreateFailure(path, EEXIST);
  DescriptorSink sink(fd);
  const bool written = sink.Write(encoded.data.get(), encoded.size) == encoded.size;
  int error = written ? 0 : sink.Error();
  // A file system that stores late (NFS, a quota) tells at the close.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    if (NoSpace(error)) throw NoSpaceFailure(path);
    // The name is one the caller could not know: the failure says it.
    throw EWriteError("Cannot write file \"" + AbsolutePath(path) + "\". " + ReasonText(error));
  }
  return path;
}

}  // namespace vitrine
