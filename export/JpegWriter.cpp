#include "export/JpegWriter.h"

// clang-format off
#include <cstdio>  // before the codec's header, which uses FILE
#include <jpeglib.h>
// clang-format on

#include <bit>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "export/ExportFailures.h"
#include "export/ReplacingFile.h"

namespace vitrine {

namespace {

constexpr std::size_t kFirstBlockBytes = 64 * 1024;

enum class EncoderFailure { None, Codec, OutOfMemory };

// The codec's error manager, with where to return to. The codec knows only
// its first member.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  EncoderFailure failure;
};

// A memory block that doubles when the codec fills it.
struct MemoryDestination {
  jpeg_destination_mgr pub;
  detail::BlockRealloc grow;
  unsigned char* block;
  std::size_t capacity;
  std::size_t size;
};

// Everything the codec touches, kept outside the function that calls
// setjmp: after a longjmp its own changed locals would be indeterminate.
struct EncoderSession {
  jpeg_compress_struct cinfo;
  ErrorManager error;
  MemoryDestination destination;
};

ErrorManager& Errors(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

// The codec's C frames are unwound by longjmp, never by a C++ exception:
// the writer raises once it is back in its own frame.
[[noreturn]] void Fail(j_common_ptr cinfo, EncoderFailure failure) {
  ErrorManager& errors = Errors(cinfo);
  errors.failure = failure;
  std::longjmp(errors.jump, 1);
}

void ErrorExit(j_common_ptr cinfo) { Fail(cinfo, EncoderFailure::Codec); }
// Warnings and traces are neither shown nor counted; the manager carries no
// message texts.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char*) {}
void ResetErrorManager(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

MemoryDestination& Destination(j_compress_ptr cinfo) { return *reinterpret_cast<MemoryDestination*>(cinfo->dest); }

void Grow(j_compress_ptr cinfo) {
  MemoryDestination& d = Destination(cinfo);
  const std::size_t capacity = d.capacity == 0 ? kFirstBlockBytes : d.capacity * 2;
  void* grown = d.grow(d.block, capacity);
  if (grown == nullptr) Fail(reinterpret_cast<j_common_ptr>(cinfo), EncoderFailure::OutOfMemory);
  d.block = static_cast<unsigned char*>(grown);
  d.pub.next_output_byte = d.block + d.capacity;
  d.pub.free_in_buffer = capacity - d.capacity;
  d.capacity = capacity;
}

void InitDestination(j_compress_ptr cinfo) {
  if (Destination(cinfo).capacity == 0) Grow(cinfo);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // Called with the block full.
  Grow(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  MemoryDestination& d = Destination(cinfo);
  d.size = d.capacity - d.pub.free_in_buffer;
}

// Red, green and blue of `width` pixels into `row`, three bytes each. Two
// pixels at a time go out in one eight-byte store, whose last two bytes the
// next store writes over: a third faster than byte by byte.
void FormRow(const std::uint32_t* pixel, int width, unsigned char* row) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A pixel's value reversed and shifted holds red, green, blue in its
    // three low bytes, in that order in memory.
    const auto rgb = [](std::uint32_t p) { return std::uint64_t{__builtin_bswap32(p) >> 8}; };
    // A third pixel after the pair: the eight bytes stay inside the row.
    for (; x + 3 <= width; x += 2) {
      const std::uint64_t pair = rgb(pixel[x]) | (rgb(pixel[x + 1]) << 24);
      std::memcpy(row, &pair, sizeof pair);
      row += 6;
    }
  }
  for (; x < width; ++x) {
    const std::uint32_t p = pixel[x];
    row[0] = static_cast<unsigned char>(p >> 16);
    row[1] = static_cast<unsigned char>(p >> 8);
    row[2] = static_cast<unsigned char>(p);
    row += 3;
  }
}

// The codec's part of the work, from creation to destruction. Holds no
// object with a destructor: a longjmp from the codec lands in it. `row`
// has room for one row of red, green, blue bytes.
bool RunEncoder(EncoderSession* s, const Bitmap32* picture, int quality, unsigned char* row) {
  j_compress_ptr cinfo = &s->cinfo;
  cinfo->err = &s->error.pub;
  s->error.pub.error_exit = ErrorExit;
  s->error.pub.emit_message = EmitMessage;
  s->error.pub.output_message = OutputMessage;
  s->error.pub.format_message = FormatMessage;
  s->error.pub.reset_error_mgr = ResetErrorManager;
  if (setjmp(s->error.jump) != 0) {
    jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
    return false;
  }
  // jpeg_create_compress, spelled out: its macro casts in C style.
  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  s->destination.pub.init_destination = InitDestination;
  s->destination.pub.empty_output_buffer = EmptyOutputBuffer;
  s->destination.pub.term_destination = TermDestination;
  cinfo->dest = &s->destination.pub;

  if (!picture->Empty()) {
    cinfo->image_width = static_cast<JDIMENSION>(picture->Width());
    cinfo->image_height = static_cast<JDIMENSION>(picture->Height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    // After the defaults, which would choose the library's own method.
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[1] = {row};
    const int width = picture->Width();
    while (cinfo->next_scanline < cinfo->image_height) {
      FormRow(picture->ScanLine(static_cast<int>(cinfo->next_scanline)), width, row);
      jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
  }
  jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
  return true;
}

}  // namespace

namespace detail {

EncodedJpeg EncodeJpeg(const Bitmap32& picture, BlockRealloc grow, int quality) {
  // Zeroed: the codec's creation checks its arguments before it clears the
  // structure itself, and may fail there.
  auto session = std::make_unique<EncoderSession>();
  session->destination.grow = grow;
  std::vector<unsigned char> row(static_cast<std::size_t>(picture.Width()) * 3);
  const bool done = RunEncoder(session.get(), &picture, quality, row.data());

  EncodedJpeg encoded;
  encoded.data.reset(session->destination.block);
  encoded.size = done ? session->destination.size : 0;
  if (!done) {
    if (session->error.failure == EncoderFailure::OutOfMemory) throw EStreamError(std::string(kOutOfMemoryExpanding));
    throw EJPEG(JpegErrorText(session->error.pub.msg_code));
  }
  return encoded;
}

}  // namespace detail

EncodedJpeg EncodeJpeg(const Bitmap32& picture) { return EncodeJpeg(picture, kJpegQuality); }

EncodedJpeg EncodeJpeg(const Bitmap32& picture, int quality) {
  return detail::EncodeJpeg(
      picture, [](void* block, std::size_t size) { return std::realloc(block, size); }, quality);
}

void WriteJpegFile(const std::string& path, const Bitmap32& picture) { WriteJpegFile(path, picture, kJpegQuality); }

void WriteJpegFile(const std::string& path, const Bitmap32& picture, int quality) {
  // No JPEG holds an empty picture; a file of length 0 would be no image.
  if (picture.Empty()) throw Exception(std::string(kNoPictureToSave));
  // The codec takes its working copy row by row (RunEncoder's row
  // buffer): nothing else runs while it encodes, and a whole copy of an
  // 8K picture cost more than the encoding itself.
  // A path that cannot be written fails before the encoding; the file is
  // touched only once the whole stream is made.
  ReplacingFile file(path);
  const EncodedJpeg encoded = EncodeJpeg(picture, quality);
  file.Replace(ByteBlock(encoded.data.get(), encoded.size));
}

}  // namespace vitrine
