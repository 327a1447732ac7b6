#include "export/NewPictureFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "export/ExportFailures.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "platform/base/OwnedDescriptor.h"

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
  OwnedDescriptor file;
  for (int number = 0; number <= kMaxNumber && !file; ++number) {
    path = stem;
    if (number != 0) {
      path += '-';
      path += std::to_string(number);
    }
    path += FileFormat(PictureFormat::Png).extensions.front();
    // Exclusive: an existing name, a dangling link among them, is never
    // opened.
    file.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file && errno != EEXIST) {
      if (NoSpace(errno)) throw NoSpaceFailure(path);
      throw CreateFailure(path, errno);
    }
  }
  if (!file) throw CreateFailure(path, EEXIST);
  DescriptorSink sink(file.Get());
  const bool written = sink.Write(encoded.data.get(), encoded.size) == encoded.size;
  int error = written ? 0 : sink.Error();
  // A file system that stores late (NFS, a quota) tells at the close.
  if (const int closed = file.Close(); closed != 0 && error == 0 && closed != EINTR) error = closed;
  if (error != 0) {
    ::unlink(path.c_str());
    if (NoSpace(error)) throw NoSpaceFailure(path);
    // The name is one the caller could not know: the failure says it.
    throw EWriteError("Cannot write file \"" + AbsolutePath(path) + "\". " + ReasonText(error));
  }
  return path;
}

}  // namespace vitrine
