#include "export/JpegWriter.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"

namespace vitrine {
namespace {

using testing::DecodeJpeg;
using testing::ReadBytes;
using testing::ScratchFolder;

std::vector<std::uint8_t> Encoded(const Bitmap32& picture) {
  const EncodedJpeg jpeg = EncodeJpeg(picture);
  return {jpeg.data.get(), jpeg.data.get() + jpeg.size};
}

// The example tables of the JPEG standard (Annex K), natural order, and
// what quality 90 makes of them: 20 per cent, rounded, at least 1.
constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

std::vector<int> Quality90(const int (&table)[64]) {
  std::vector<int> scaled;
  for (const int q : table) scaled.push_back(std::clamp((q * 20 + 50) / 100, 1, 255));
  return scaled;
}

TEST(JpegFile, BaselineJfifAtQuality90WithNothingElseInIt) {
  const ScratchFolder folder;
  const std::string path = folder / "plain.jpg";
  Bitmap32 colour(16, 16);
  std::fill(colour.Bits(), colour.Bits() + colour.PixelCount(), Color32(40, 160, 90));
  WriteJpegFile(path, colour);
  const std::vector<std::uint8_t> file = ReadBytes(path);

  const testing::DecodedJpeg decoded = DecodeJpeg(file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, 16);
  EXPECT_EQ(decoded.height, 16);
  EXPECT_EQ(decoded.components, 3);
  EXPECT_FALSE(decoded.progressive);
  EXPECT_FALSE(decoded.arithmetic);
  EXPECT_EQ(decoded.sampling, (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}}));
  EXPECT_TRUE(decoded.jfif);
  EXPECT_EQ(decoded.jfifMajor, 1);
  EXPECT_EQ(decoded.jfifMinor, 1);
  EXPECT_EQ(decoded.densityUnit, 0);
  EXPECT_EQ(decoded.xDensity, 1);
  EXPECT_EQ(decoded.yDensity, 1);
  EXPECT_FALSE(decoded.adobe);
  EXPECT_EQ(decoded.quant[0], Quality90(kLuminance));
  EXPECT_EQ(decoded.quant[1], Quality90(kChrominance));
  EXPECT_LE(testing::MaxChannelDifference(decoded.pixels, colour), 3);

  // The markers before the scan: one JFIF APP0, then the tables, a
  // baseline frame and its scan; no other APPn, no comment, no restarts.
  std::vector<int> markers;
  for (const testing::JpegSegment& s : testing::JpegHeaderSegments(file)) markers.push_back(s.marker);
  EXPECT_EQ(markers, (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
  const std::vector<testing::JpegSegment> segments = testing::JpegHeaderSegments(file);
  ASSERT_GE(segments.size(), 2u);
  EXPECT_EQ(segments[1].payload, testing::Hex("4A46494600 0101 00 0001 0001 00 00"));  // "JFIF\0" 1.01, unit 0, 1:1
  EXPECT_EQ(file.size() >= 2 ? (file[file.size() - 2] << 8 | file[file.size() - 1]) : 0, 0xFFD9);
}

TEST(JpegFile, RowsGoToTheCodecAsRedGreenBlue) {
  struct ColourCase {
    const char* name;
    std::uint32_t pixel;
  };
  for (const ColourCase c : {ColourCase{"red", Color32(255, 0, 0)}, ColourCase{"green", Color32(0, 255, 0)},
                             ColourCase{"blue", Color32(0, 0, 255)}}) {
    SCOPED_TRACE(c.name);
    Bitmap32 picture(16, 16);
    std::fill(picture.Bits(), picture.Bits() + picture.PixelCount(), c.pixel);
    const testing::DecodedJpeg decoded = DecodeJpeg(Encoded(picture));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_LE(testing::MaxChannelDifference(decoded.pixels, picture), 4);
  }
}

// The codec's own output for rows formed byte by byte, the writer's
// parameters set the same way: the writer's file must hold these bytes.
std::vector<std::uint8_t> EncodedByteByByte(const Bitmap32& picture) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* block = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &block, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.Width());
  cinfo.image_height = static_cast<JDIMENSION>(picture.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(picture.Width()) * 3);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> bytes(block, block + size);
  jpeg_destroy_compress(&cinfo);
  std::free(block);
  return bytes;
}

// Rows are formed several pixels at a time: every width around those steps,
// noise in every byte, must reach the codec exactly.
TEST(JpegFile, RowsHoldEveryPixelsBytesInPlaceWhateverTheWidth) {
  for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 64}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const Bitmap32 picture = testing::NoisePicture(width, 5, static_cast<std::uint32_t>(width));
    EXPECT_EQ(Encoded(picture), EncodedByteByByte(picture));
  }
}

TEST(JpegFile, EveryShapeDecodesToItsPicture) {
  struct ShapeCase {
    int width, height;
  };
  for (const ShapeCase c :
       {ShapeCase{1, 1}, ShapeCase{37, 1}, ShapeCase{1, 29}, ShapeCase{17, 15}, ShapeCase{640, 480}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Bitmap32 picture = testing::SmoothPicture(c.width, c.height);
    const testing::DecodedJpeg decoded = DecodeJpeg(Encoded(picture));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_LT(testing::MeanChannelDifference(decoded.pixels, picture), 2.0);
  }
}

TEST(JpegFile, AlphaIsDroppedAndTheSamePictureGivesTheSameBytes) {
  const ScratchFolder folder;
  const Bitmap32 opaque = testing::NoisePicture(50, 40, 7);
  Bitmap32 translucent = opaque;
  for (std::size_t i = 0; i < translucent.PixelCount(); ++i) {
    translucent.Bits()[i] = (translucent.Bits()[i] & 0x00FFFFFFu) | (static_cast<std::uint32_t>(i * 37) << 24);
  }
  WriteJpegFile(folder / "a.jpg", opaque);
  WriteJpegFile(folder / "b.jpg", opaque);
  WriteJpegFile(folder / "c.jpg", translucent);
  EXPECT_EQ(ReadBytes(folder / "a.jpg"), ReadBytes(folder / "b.jpg"));
  EXPECT_EQ(ReadBytes(folder / "a.jpg"), ReadBytes(folder / "c.jpg"));
  EXPECT_FALSE(ReadBytes(folder / "a.jpg").empty());
}

TEST(JpegFile, AnEmptyPictureIsAPlainFailureAndTouchesNoFile) {
  const ScratchFolder folder;
  const std::string kept = folder / "kept.jpg";
  testing::WriteBytes(kept, "old content");
  for (const Bitmap32& empty : {Bitmap32(), Bitmap32(8, 0), Bitmap32(0, 8)}) {
    for (const std::string& path : {kept, folder / "new.jpg"}) {
      try {
        WriteJpegFile(path, empty);
        ADD_FAILURE() << "no failure";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "There is no picture to save");
        EXPECT_EQ(dynamic_cast<const EStreamError*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const EJPEG*>(&e), nullptr);
      }
    }
  }
  EXPECT_EQ(ReadBytes(kept), testing::Hex("6F6C6420636F6E74656E74"));
  EXPECT_EQ(testing::Names(folder.Path()), std::vector<std::string>{"kept.jpg"});
  // The encoder itself makes an empty stream of it.
  EXPECT_EQ(EncodeJpeg(Bitmap32()).size, 0u);
}

TEST(JpegFile, ACodecErrorIsRaisedWithItsCodeAndLeavesTheOldFile) {
  const ScratchFolder folder;
  const std::string path = folder / "kept.jpg";
  testing::WriteBytes(path, "old");
  try {
    // Wider than any JPEG may be.
    WriteJpegFile(path, Bitmap32(JPEG_MAX_DIMENSION + 1, 2));
    ADD_FAILURE() << "no failure";
  } catch (const EJPEG& e) {
    EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
  }
  EXPECT_EQ(ReadBytes(path), testing::Hex("6F6C64"));
  EXPECT_EQ(testing::Names(folder.Path()), std::vector<std::string>{"kept.jpg"});
}

// Refuses to grow the block past `limit` bytes.
template <std::size_t limit>
void* GrowUpTo(void* block, std::size_t size) {
  return size > limit ? nullptr : std::realloc(block, size);
}

TEST(JpegStream, AMemoryBlockThatCannotGrowIsAStreamError) {
  const Bitmap32 noise = testing::NoisePicture(512, 512);  // a stream past the first block
  for (const detail::BlockRealloc grow : {&GrowUpTo<0>, &GrowUpTo<64 * 1024>}) {
    try {
      detail::EncodeJpeg(noise, grow);
      ADD_FAILURE() << "no failure";
    } catch (const EStreamError& e) {
      EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
    }
  }
  // With room enough the same picture encodes.
  EXPECT_TRUE(DecodeJpeg([&] {
                const EncodedJpeg jpeg = detail::EncodeJpeg(noise, &GrowUpTo<std::size_t{1} << 30>);
                return std::vector<std::uint8_t>(jpeg.data.get(), jpeg.data.get() + jpeg.size);
              }())
                  .ok);
}

}  // namespace
}  // namespace vitrine
