#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "export/ByteSink.h"
#include "export/JpegWriter.h"
#include "platform/base/Bitmap32.h"

namespace vitrine {

// The file formats a picture leaves the program in.
enum class PictureFormat { Bmp, Jpeg, Png };

// What a writer takes besides the path and the picture; each format reads
// what it records.
struct PictureOptions {
  int jpegQuality = kJpegQuality;  // a JPEG's quality
  bool keepAlpha = false;          // a PNG keeps the fourth byte (its window's own alpha); BMP and JPEG write as always
  double dotsPerInch = 0;          // the screen's resolution, which a PNG records; 0: none recorded
};

// One format's row in the one table that the save commands, the partial
// commands and the command line read.
struct PictureFileFormat {
  PictureFormat format;
  // The endings of the names that ask for the format, in lower case; a
  // file made under a name of the program's own gets the first.
  std::span<const std::string_view> extensions;
  // The save dialog's DefaultExt (no dot), which a name typed without an
  // extension gets, and its Filter.
  std::string_view defaultExtension;
  std::string_view dialogFilter;
  // Writes `picture` at `path` as the save commands do (the old file kept
  // until the new one is complete); raises the writer's failures.
  void (*write)(const std::string& path, const Bitmap32& picture, const PictureOptions& options);
};

// The row of `format`.
const PictureFileFormat& FileFormat(PictureFormat format);

// The format a file name asks for by its extension, in any case: ".bmp",
// ".jpg" or ".jpeg", ".png". None for any other name.
std::optional<PictureFormat> FormatForPath(std::string_view path);

// Writes `picture` at `path` with the writer of `format`. Raises the
// writer's failures.
void WritePictureFile(const std::string& path, PictureFormat format, const Bitmap32& picture, double dotsPerInch,
                      PictureOptions options = {});

// A sink over an open file descriptor that the caller owns (a pipe, a
// terminal): writes until all is stored, going on after an interrupted
// call; stores fewer bytes only when the descriptor fails.
class DescriptorSink final : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  std::size_t Write(const void* data, std::size_t size) override;
  // The errno of the write that failed; 0 while none has.
  int Error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace vitrine
