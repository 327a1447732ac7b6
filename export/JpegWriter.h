#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/base/Bitmap32.h"

namespace vitrine {

// A JPEG stream in memory, as the encoder left it.
struct EncodedJpeg {
  struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char, FreeDeleter> data;
  std::size_t size = 0;
};

// The quality the save commands write at.
inline constexpr int kJpegQuality = 90;

// Encodes `picture` as a baseline JFIF JPEG at `quality` (1 to 100, the
// codec's scale; kJpegQuality when not given) with the floating-point
// transform, rows handed to the codec as red, green, blue,
// alpha dropped. An empty picture gives an empty stream. Raises EJPEG
// ("JPEG error #<code>") when the codec refuses, EStreamError when the
// memory block cannot grow; the codec's state is freed on every path.
EncodedJpeg EncodeJpeg(const Bitmap32& picture);
EncodedJpeg EncodeJpeg(const Bitmap32& picture, int quality);

// Writes `picture` as a JPEG file at `path` through ReplacingFile: the
// path is checked first, the whole stream encoded in memory, and only then
// is the file touched. Raises a plain failure ("There is no picture to
// save") for an empty picture, before any file is touched; EJPEG and
// EStreamError as above, and what ReplacingFile raises.
void WriteJpegFile(const std::string& path, const Bitmap32& picture);
void WriteJpegFile(const std::string& path, const Bitmap32& picture, int quality);

namespace detail {
// EncodeJpeg with the memory block's allocator given: realloc semantics.
using BlockRealloc = void* (*)(void* block, std::size_t size);
EncodedJpeg EncodeJpeg(const Bitmap32& picture, BlockRealloc grow, int quality = kJpegQuality);
}  // namespace detail

}  // namespace vitrine
