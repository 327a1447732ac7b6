#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "export/ByteSink.h"
#include "platform/base/Bitmap32.h"

namespace vitrine {

// The length of the BMP file of a width x height picture, 54 + W x H x 4
// bytes; none when it does not fit the format's signed 32-bit fields.
std::optional<std::int32_t> BmpFileSize(int width, int height);

// The 54 header bytes of the BMP file of `picture`. Raises the size failure
// of WriteBmpStream.
std::array<std::uint8_t, 54> BmpHeader(const Bitmap32& picture);

// Writes `picture` as a 32-bit top-down BMP: the 54 header bytes in one
// write, then the pixels straight from the bitmap's memory in one more (none
// for an empty picture), alpha as held. Raises EWriteError ("Stream write
// error") when the sink stores fewer bytes than asked, and a plain failure,
// before writing anything, when the picture is too large for the format.
void WriteBmpStream(ByteSink& sink, const Bitmap32& picture);

// Writes `picture` as a BMP file at `path` through ReplacingFile: the
// header and the pixels straight from the picture's memory, an existing
// file kept whole until the new one is. Raises what ReplacingFile raises,
// or the size failure of WriteBmpStream before any file is touched.
void WriteBmpFile(const std::string& path, const Bitmap32& picture);

}  // namespace vitrine
