#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Bitmap32.h"

namespace vitrine::detail {

// How a picture's rows are cut for compression: bands of `rowsPerBand`
// rows, compressed on up to `threads` threads at once. 0 lets the encoder
// choose (about a mebibyte of filtered bytes a band, one thread a
// processor this process may run on).
struct PngBanding {
  int rowsPerBand = 0;
  int threads = 0;
};

// One band of the image data, deflated: raw deflate blocks that end on a
// byte boundary (the last band's final block closes the stream), with the
// Adler-32 of the filtered bytes it holds and their count.
struct DeflatedBand {
  std::vector<std::uint8_t> bytes;
  std::uint32_t adler = 1;
  std::size_t filteredLength = 0;
};

// What a failed compression reports: the codec's reason.
struct PngBandsResult {
  std::vector<DeflatedBand> bands;
  bool ok = true;
  bool outOfMemory = false;
  std::string reason;
};

// The zlib stream's two leading bytes for the level used: a 32 KiB window,
// deflate, and the level's class, so that decoders see what a single
// stream of that level would say.
inline constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x5E};

// Filters every row adaptively (the filter whose output bytes, taken as
// signed, sum smallest in magnitude) and deflates the rows band by band
// on worker threads. Each band is primed with the 32 KiB of filtered
// bytes before it, so the joined stream compresses as one stream does.
// `alpha` keeps the fourth byte (RGBA samples); otherwise RGB.
PngBandsResult DeflateRows(const Bitmap32& picture, bool alpha, int level, PngBanding banding);

// Adler-32 of the whole filtered stream from its bands' values, in order.
std::uint32_t JoinedAdler(const std::vector<DeflatedBand>& bands);

}  // namespace vitrine::detail
