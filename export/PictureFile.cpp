#include "export/PictureFile.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>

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

constexpr std::string_view kBmpExtensions[] = {".bmp"};
constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg"};
constexpr std::string_view kPngExtensions[] = {".png"};

// In the order of PictureFormat.
constexpr PictureFileFormat kFormats[] = {
    {PictureFormat::Bmp, kBmpExtensions, "bmp", "BMP (*.bmp)|*.bmp|All files (*.*)|*.*",
     [](const std::string& path, const Bitmap32& picture, const PictureOptions&) { WriteBmpFile(path, picture); }},
    {PictureFormat::Jpeg, kJpegExtensions, "jpg", "JPG (*.jpg)|*.jpg|All files (*.*)|*.*",
     [](const std::string& path, const Bitmap32& picture, const PictureOptions& options) {
       WriteJpegFile(path, picture, options.jpegQuality);
     }},
    {PictureFormat::Png, kPngExtensions, "png", "PNG (*.png)|*.png|All files (*.*)|*.*",
     [](const std::string& path, const Bitmap32& picture, const PictureOptions& options) {
       WritePngFile(path, picture, options.dotsPerInch, options.keepAlpha);
     }},
};

constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (static_cast<std::size_t>(kFormats[i].format) != i) return false;
  }
  return std::size(kFormats) == static_cast<std::size_t>(PictureFormat::Png) + 1;
}
static_assert(InOrder(), "one row a format, in the order of PictureFormat");

}  // namespace

const PictureFileFormat& FileFormat(PictureFormat format) { return kFormats[static_cast<std::size_t>(format)]; }

std::optional<PictureFormat> FormatForPath(std::string_view path) {
  for (const PictureFileFormat& row : kFormats) {
    for (const std::string_view extension : row.extensions) {
      if (EndsWithNoCase(path, extension)) return row.format;
    }
  }
  return std::nullopt;
}

void WritePictureFile(const std::string& path, PictureFormat format, const Bitmap32& picture, double dotsPerInch,
                      PictureOptions options) {
  options.dotsPerInch = dotsPerInch;
  FileFormat(format).write(path, picture, options);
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
