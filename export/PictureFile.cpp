#include "export/PictureFile.h"

#include <unistd.h>

#include <cerrno>

#include "export/BmpWriter.h"
#include "export/JpegWriter.h"
#include "export/PngWriter.h"

namespace vitrine {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<PictureFormat> FormatForPath(std::string_view path) {
  if (EndsWithNoCase(path, ".bmp")) return PictureFormat::Bmp;
  if (EndsWithNoCase(path, ".jpg") || EndsWithNoCase(path, ".jpeg")) return PictureFormat::Jpeg;
  if (EndsWithNoCase(path, ".png")) return PictureFormat::Png;
  return std::nullopt;
}

void WritePictureFile(const std::string& path, PictureFormat format, const Bitmap32& picture, double dotsPerInch,
                      PictureOptions options) {
  switch (format) {
    case PictureFormat::Bmp:
      return WriteBmpFile(path, picture);
    case PictureFormat::Jpeg:
      return WriteJpegFile(path, picture, options.jpegQuality);
    case PictureFormat::Png:
      return WritePngFile(path, picture, dotsPerInch, options.keepAlpha);
  }
}

std::size_t DescriptorSink::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t stored = 0;
  while (stored < size) {
    const ssize_t n = ::write(fd_, bytes + stored, size - stored);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    stored += static_cast<std::size_t>(n);
  }
  return stored;
}

}  // namespace vitrine
