#include "export/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "export/ExportFailures.h"
#include "export/ReplacingFile.h"

namespace vitrine {

namespace {

// Measured on screenshot-like pictures (text, flat areas, a photo): level 3
// with the adaptive filters gives files as small as the common tools' at
// their defaults in half their time; higher levels only cost time.
constexpr int kCompressionLevel = 3;
// A chunk's length is a 31-bit count.
constexpr std::size_t kMostChunkBytes = std::size_t{1} << 30;

std::uint32_t PixelsPerMetre(double dotsPerInch) {
  const double perMetre = std::round(dotsPerInch / 0.0254);
  return perMetre >= 1 && perMetre <= 0x7FFFFFFF ? static_cast<std::uint32_t>(perMetre) : 0;
}

void PutBigEndian(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

// Lays chunks into one block sized in advance.
class ChunkWriter {
 public:
  explicit ChunkWriter(unsigned char* block) : at_(block) {}

  void Raw(const void* bytes, std::size_t size) {
    std::memcpy(at_, bytes, size);
    at_ += size;
  }
  // A chunk whose payload is the concatenation of `pieces`.
  void Chunk(const char type[4], std::initializer_list<std::pair<const void*, std::size_t>> pieces) {
    std::size_t length = 0;
    for (const auto& piece : pieces) length += piece.second;
    PutBigEndian(at_, static_cast<std::uint32_t>(length));
    unsigned char* typeAt = at_ + 4;
    std::memcpy(typeAt, type, 4);
    at_ += 8;
    for (const auto& piece : pieces) Raw(piece.first, piece.second);
    const uLong crc = crc32(0, typeAt, static_cast<uInt>(4 + length));
    PutBigEndian(at_, static_cast<std::uint32_t>(crc));
    at_ += 4;
  }

 private:
  unsigned char* at_;
};

}  // namespace

namespace detail {

EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch, PngBlockRealloc grow, PngBanding banding,
                     bool keepAlpha) {
  if (picture.Empty()) throw Exception(std::string(kNoPictureToSave));
  const bool alpha = keepAlpha;
  PngBandsResult deflated = DeflateRows(picture, alpha, kCompressionLevel, banding);
  if (!deflated.ok) {
    if (deflated.outOfMemory) throw EStreamError(std::string(kOutOfMemoryExpanding));
    throw Exception("PNG error: " + deflated.reason);
  }

  const std::uint32_t perMetre = PixelsPerMetre(dotsPerInch);
  // One image-data chunk a band (a band past a chunk's length in pieces):
  // the zlib header opens the first, the joined checksum closes the last.
  std::size_t idatChunks = 0;
  std::size_t streamBytes = sizeof kZlibHeader + 4;
  for (const DeflatedBand& band : deflated.bands) {
    idatChunks += std::max<std::size_t>(1, (band.bytes.size() + kMostChunkBytes - 1) / kMostChunkBytes);
    streamBytes += band.bytes.size();
  }
  const std::size_t total = 8 + (12 + 13) + (perMetre != 0 ? 12 + 9 : 0) + 12 * (idatChunks + 1) + streamBytes;
  auto* block = static_cast<unsigned char*>(grow(nullptr, total));
  if (block == nullptr) throw EStreamError(std::string(kOutOfMemoryExpanding));
  EncodedPng encoded;
  encoded.data.reset(block);
  encoded.size = total;

  ChunkWriter out(block);
  out.Raw("\x89PNG\r\n\x1a\n", 8);
  unsigned char header[13];
  PutBigEndian(header, static_cast<std::uint32_t>(picture.Width()));
  PutBigEndian(header + 4, static_cast<std::uint32_t>(picture.Height()));
  header[8] = 8;                             // bits a sample
  header[9] = alpha ? 6 : 2;                 // truecolour, with or without alpha
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
  out.Chunk("IHDR", {{header, sizeof header}});
  if (perMetre != 0) {
    unsigned char physical[9];
    PutBigEndian(physical, perMetre);
    PutBigEndian(physical + 4, perMetre);
    physical[8] = 1;  // the metre
    out.Chunk("pHYs", {{physical, sizeof physical}});
  }
  unsigned char checksum[4];
  PutBigEndian(checksum, JoinedAdler(deflated.bands));
  for (std::size_t b = 0; b < deflated.bands.size(); ++b) {
    std::vector<std::uint8_t>& bytes = deflated.bands[b].bytes;
    std::size_t done = 0;
    do {
      const std::size_t piece = std::min(kMostChunkBytes, bytes.size() - done);
      const bool opening = b == 0 && done == 0;
      const bool closing = b + 1 == deflated.bands.size() && done + piece == bytes.size();
      out.Chunk("IDAT", {{kZlibHeader, opening ? sizeof kZlibHeader : 0},
                         {bytes.data() + done, piece},
                         {checksum, closing ? sizeof checksum : 0}});
      done += piece;
    } while (done < bytes.size());
    std::vector<std::uint8_t>().swap(bytes);  // give the band back as it is laid out
  }
  out.Chunk("IEND", {});
  return encoded;
}

}  // namespace detail

EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch, bool keepAlpha) {
  return detail::EncodePng(
      picture, dotsPerInch, [](void* block, std::size_t size) { return std::realloc(block, size); }, {}, keepAlpha);
}

void WritePngStream(ByteSink& sink, const Bitmap32& picture, double dotsPerInch, bool keepAlpha) {
  const EncodedPng encoded = EncodePng(picture, dotsPerInch, keepAlpha);
  if (sink.Write(encoded.data.get(), encoded.size) != encoded.size) throw EWriteError(std::string(kStreamWriteError));
}

void WritePngFile(const std::string& path, const Bitmap32& picture, double dotsPerInch, bool keepAlpha) {
  if (picture.Empty()) throw Exception(std::string(kNoPictureToSave));
  // A path that cannot be written fails before the picture is encoded.
  ReplacingFile file(path);
  const EncodedPng encoded = EncodePng(picture, dotsPerInch, keepAlpha);
  file.Replace(ByteBlock(encoded.data.get(), encoded.size));
}

}  // namespace vitrine
