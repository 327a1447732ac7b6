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

// Encodes `picture` as a non-interlaced 8-bit RGB PNG, alpha dropped (the
// pictures leave the program opaque), with a pHYs chunk of `dotsPerInch`
// in pixels per metre (none when it is not positive). Lossless: decoding
// gives back every pixel's red, green and blue. Raises a plain failure
// ("There is no picture to save") for an empty picture, which the format
// cannot hold, "PNG error: <reason>" when the codec refuses, and
// EStreamError when the memory block cannot be had. The rows are filtered
// and deflated in bands on worker threads (one a processor), joined into
// one stream; the call returns when all of them have ended.
EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch);

// Writes `picture` as PNG to `sink` in one write. Raises as EncodePng, and
// EWriteError ("Stream write error") when the sink stores fewer bytes.
void WritePngStream(ByteSink& sink, const Bitmap32& picture, double dotsPerInch);

// Writes `picture` as a PNG file at `path`, replacing a file of that name
// only once the whole file is made (ReplacingFile): a failure leaves the
// old file as it was. Raises as EncodePng and as ReplacingFile.
void WritePngFile(const std::string& path, const Bitmap32& picture, double dotsPerInch);

namespace detail {
// EncodePng with the memory block's allocator given (realloc semantics)
// and the bands chosen.
using PngBlockRealloc = void* (*)(void* block, std::size_t size);
EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch, PngBlockRealloc grow, PngBanding banding);
}  // namespace detail

}  // namespace vitrine
