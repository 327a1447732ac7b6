#include "export/BmpWriter.h"

#include <array>
#include <limits>

#include "export/ExportFailures.h"
#include "export/ReplacingFile.h"

namespace vitrine {

namespace {

constexpr std::int32_t kHeaderBytes = 54;

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Two's complement, as the format stores its signed fields.
void PutSigned32(std::uint8_t* at, std::int32_t value) { Put32(at, static_cast<std::uint32_t>(value)); }

std::int32_t CheckedFileSize(const Bitmap32& picture) {
  const std::optional<std::int32_t> size = BmpFileSize(picture.Width(), picture.Height());
  if (!size) throw Exception(std::string(kBmpTooLarge));
  return *size;
}

std::size_t PixelBytes(const Bitmap32& picture) {
  return static_cast<std::size_t>(CheckedFileSize(picture) - kHeaderBytes);
}

}  // namespace

std::optional<std::int32_t> BmpFileSize(int width, int height) {
  if (width < 0 || height < 0) return std::nullopt;
  // Two 31-bit factors cannot overflow 64 bits; four times their product can.
  const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};
  if (pixels > (std::numeric_limits<std::int32_t>::max() - kHeaderBytes) / 4) return std::nullopt;
  return static_cast<std::int32_t>(kHeaderBytes + pixels * 4);
}

std::array<std::uint8_t, 54> BmpHeader(const Bitmap32& picture) {
  const std::int32_t fileSize = CheckedFileSize(picture);
  const std::int32_t pixelBytes = fileSize - kHeaderBytes;

  std::array<std::uint8_t, kHeaderBytes> header{};
  // File header.
  header[0] = 'B';
  header[1] = 'M';
  PutSigned32(&header[2], fileSize);
  Put16(&header[6], 0);
  Put16(&header[8], 0);
  PutSigned32(&header[10], kHeaderBytes);
  // Information header; the negative height marks rows stored top first.
  Put32(&header[14], 40);
  PutSigned32(&header[18], picture.Width());
  PutSigned32(&header[22], -picture.Height());
  Put16(&header[26], 1);
  Put16(&header[28], 32);
  Put32(&header[30], 0);  // uncompressed
  PutSigned32(&header[34], pixelBytes);
  PutSigned32(&header[38], 0);
  PutSigned32(&header[42], 0);
  Put32(&header[46], 0);
  Put32(&header[50], 0);
  return header;
}

void WriteBmpStream(ByteSink& sink, const Bitmap32& picture) {
  const std::array<std::uint8_t, kHeaderBytes> header = BmpHeader(picture);
  if (sink.Write(header.data(), header.size()) != header.size()) throw EWriteError(std::string(kStreamWriteError));
  const std::size_t pixelBytes = PixelBytes(picture);
  if (pixelBytes == 0) return;
  if (sink.Write(picture.Bits(), pixelBytes) != pixelBytes) throw EWriteError(std::string(kStreamWriteError));
}

void WriteBmpFile(const std::string& path, const Bitmap32& picture) {
  const std::array<std::uint8_t, kHeaderBytes> header = BmpHeader(picture);
  ReplacingFile file(path);
  // The pixels go out straight from the picture's memory.
  const ByteBlock content[] = {header,
                               ByteBlock(reinterpret_cast<const std::uint8_t*>(picture.Bits()), PixelBytes(picture))};
  file.Replace(content);
}

}  // namespace vitrine
