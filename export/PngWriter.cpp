#include "export/PngWriter.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

#include "export/ExportFailures.h"
#include "export/ReplacingFile.h"

namespace vitrine {

namespace {

// Measured on screenshot-like pictures (text, flat areas, a photo): level 3
// with the adaptive filters gives files as small as the common tools' at
// their defaults in half their time; higher levels only cost time.
constexpr int kCompressionLevel = 3;
constexpr std::size_t kFirstBlockBytes = 256 * 1024;
// The deflate stream is handed out in pieces of this size.
constexpr std::size_t kCompressionBufferBytes = 1024 * 1024;
constexpr std::size_t kReasonLength = 160;

enum class EncoderFailure { None, Codec, OutOfMemory };

// Everything the codec touches, kept outside the function that calls
// setjmp: after a longjmp its own changed locals would be indeterminate.
struct EncoderSession {
  detail::PngBlockRealloc grow = nullptr;
  unsigned char* block = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;
  EncoderFailure failure = EncoderFailure::None;
  char reason[kReasonLength] = {};
};

EncoderSession& Session(png_structp png) { return *static_cast<EncoderSession*>(png_get_error_ptr(png)); }

// The codec's C frames are unwound by its own longjmp, never by a C++
// exception: the writer raises once it is back in its own frame.
void ErrorExit(png_structp png, png_const_charp message) {
  EncoderSession& s = Session(png);
  if (s.failure == EncoderFailure::None) {
    s.failure = EncoderFailure::Codec;
    std::strncpy(s.reason, message != nullptr ? message : "unknown", kReasonLength - 1);
  }
  png_longjmp(png, 1);
}
void Warning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto& s = *static_cast<EncoderSession*>(png_get_io_ptr(png));
  if (s.capacity - s.size < length) {
    std::size_t capacity = s.capacity == 0 ? kFirstBlockBytes : s.capacity;
    while (capacity - s.size < length) capacity *= 2;
    void* grown = s.grow(s.block, capacity);
    if (grown == nullptr) {
      s.failure = EncoderFailure::OutOfMemory;
      png_longjmp(png, 1);
    }
    s.block = static_cast<unsigned char*>(grown);
    s.capacity = capacity;
  }
  std::memcpy(s.block + s.size, data, length);
  s.size += length;
}
void Flush(png_structp) {}

png_uint_32 PixelsPerMetre(double dotsPerInch) {
  const double perMetre = std::round(dotsPerInch / 0.0254);
  return perMetre >= 1 && perMetre <= 0x7FFFFFFF ? static_cast<png_uint_32>(perMetre) : 0;
}

// The codec's part of the work, from creation to destruction. Holds no
// object with a destructor: a longjmp from the codec lands in it.
bool RunEncoder(EncoderSession* s, const Bitmap32* picture, double dotsPerInch) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, ErrorExit, Warning);
  if (png == nullptr) {
    s->failure = EncoderFailure::OutOfMemory;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    if (info == nullptr) s->failure = EncoderFailure::OutOfMemory;
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, s, WriteData, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->Width()), static_cast<png_uint_32>(picture->Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (const png_uint_32 perMetre = PixelsPerMetre(dotsPerInch); perMetre != 0) {
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_buffer_size(png, kCompressionBufferBytes);
  png_write_info(png, info);
  // The bitmap's bytes are blue, green, red, alpha: the codec takes them
  // as they are and drops the fourth.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < picture->Height(); ++y) {
    // The codec reads the row and never writes it.
    png_write_row(png, reinterpret_cast<png_const_bytep>(picture->ScanLine(y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace detail {

EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch, PngBlockRealloc grow) {
  if (picture.Empty()) throw Exception(std::string(kNoPictureToSave));
  auto session = std::make_unique<EncoderSession>();
  session->grow = grow;
  const bool done = RunEncoder(session.get(), &picture, dotsPerInch);

  EncodedPng encoded;
  encoded.data.reset(session->block);
  encoded.size = done ? session->size : 0;
  if (!done) {
    if (session->failure == EncoderFailure::OutOfMemory) throw EStreamError(std::string(kOutOfMemoryExpanding));
    throw Exception("PNG error: " + std::string(session->reason));
  }
  return encoded;
}

}  // namespace detail

EncodedPng EncodePng(const Bitmap32& picture, double dotsPerInch) {
  return detail::EncodePng(picture, dotsPerInch,
                           [](void* block, std::size_t size) { return std::realloc(block, size); });
}

void WritePngStream(ByteSink& sink, const Bitmap32& picture, double dotsPerInch) {
  const EncodedPng encoded = EncodePng(picture, dotsPerInch);
  if (sink.Write(encoded.data.get(), encoded.size) != encoded.size) throw EWriteError(std::string(kStreamWriteError));
}

void WritePngFile(const std::string& path, const Bitmap32& picture, double dotsPerInch) {
  if (picture.Empty()) throw Exception(std::string(kNoPictureToSave));
  // A path that cannot be written fails before the picture is encoded.
  ReplacingFile file(path);
  const EncodedPng encoded = EncodePng(picture, dotsPerInch);
  file.Replace(ByteBlock(encoded.data.get(), encoded.size));
}

}  // namespace vitrine
