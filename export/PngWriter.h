#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "export/ByteSink.h"
#include "export/PngBands.h"
#include "platform/base/Bitmap32.h"

namespace vitrine {

// A PNG stream in memory, as the encoder left it.
struct EncodedPng {
  struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char, FreeDeleter> data;
  std::size_t size = 0;
};

// Encodes `picture` as a non-interlaced 8-bit PNG: RGB with alpha dropped,
// or RGBA when `keepAlpha` (a picture whose fourth byte is its window's own
// alpha; others leave the program opaque), with a pHYs chunk of `dotsPerInch`
// in pixels per metre (none when it is not positive). Lossless: decoding
// gives back every pixel's red, green and blue (and alpha when kept). Raises a plain failure
// ("There is no picture to save") for an empty picture, which the format
// cannot hold, "PNG error: <reason>" when the codec refuses, and
// EStreamError when the memory block cannot be had. The rows are filtered
// and deflated in bands on worker threads (one a processor), joined into
// one stream; the call returns when all of them have ended.
EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch, bool keepAlpha = false);

// Writes `picture` as PNG to `sink` in one write. Raises as EncodePng, and
// EWriteError ("Stream write error") when the sink stores fewer bytes.
void WritePngStream(ByteSink& sink, const Bitmap32& picture, double dotsPerInch, bool keepAlpha = false);

// Writes `picture` as a PNG file at `path`, replacing a file of that name
// only once the whole file is made (ReplacingFile): a failure leaves the
// old file as it was. Raises as EncodePng and as ReplacingFile.
void WritePngFile(const std::string& path, const Bitmap32& picture, double dotsPerInch, bool keepAlpha = false);

namespace detail {
// EncodePng with the memory block's allocator given (realloc semantics)
// and the bands chosen.
using PngBlockRealloc = void* (*)(void* block, std::size_t size);
EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch, PngBlockRealloc grow, PngBanding banding,
                     bool keepAlpha = false);
}  // namespace detail

}  // namespace vitrine
