#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "export/ByteSink.h"
#include "platform/base/Bitmap32.h"

namespace vitrine {

// The length of the BMP file of a width x height picture, 54 + W x H x 4
// bytes; none when it does not fit the format's signed 32-bit fields.
std::optional<std::int32_t> BmpFileSize(int width, int height);

// Writes `picture` as a 32-bit top-down BMP: the 54 header bytes in one
// write, then the pixels straight from the bitmap's memory in one more (none
// for an empty picture), alpha as held. Raises EWriteError ("Stream write
// error") when the sink stores fewer bytes than asked, and a plain failure,
// before writing anything, when the picture is too large for the format.
void WriteBmpStream(ByteSink& sink, const Bitmap32& picture);

// Writes `picture` as a BMP file at `path`, replacing a file of that name
// only once the whole file is written (ReplacingFile). Raises
// EFCreateError, EWriteError or the size failure of WriteBmpStream; the
// size is checked before any file is touched.
void WriteBmpFile(const std::string& path, const Bitmap32& picture);

}  // namespace vitrine
