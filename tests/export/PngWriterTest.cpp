#include "export/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/ExportFailures.h"
#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"

namespace vitrine {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;

// What another program's decoder makes of a file: its pixels as packed
// red, green, blue.
std::vector<std::uint8_t> Decoded(const std::string& command) {
  std::vector<std::uint8_t> bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  std::uint8_t buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  if (pclose(pipe) != 0) bytes.clear();
  return bytes;
}

std::vector<std::uint8_t> Rgb(const Bitmap32& picture) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      rgb.push_back(static_cast<std::uint8_t>(p >> 16));
      rgb.push_back(static_cast<std::uint8_t>(p >> 8));
      rgb.push_back(static_cast<std::uint8_t>(p));
    }
  }
  return rgb;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunks of a PNG file by type, their payloads in file order.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Chunks(const std::vector<std::uint8_t>& file) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = BigEndian32(&file[at]);
    if (at + 12 + length > file.size()) break;
    chunks.emplace_back(std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                        std::vector<std::uint8_t>(file.begin() + static_cast<long>(at) + 8,
                                                  file.begin() + static_cast<long>(at + 8 + length)));
    at += 12 + length;
  }
  return chunks;
}

// What libpng's simplified reader makes of a file: packed red, green,
// blue, or nothing when it refuses it.
std::vector<std::uint8_t> DecodedByLibpng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read ? rgb : std::vector<std::uint8_t>{};
}

struct DecoderCase {
  const char* name;
  const char* command;  // %s: the file; none: libpng in this process
};

class PngDecodedBy : public ::testing::TestWithParam<DecoderCase> {};

// Shapes that meet the filters' edges (one row, one column) and a picture
// whose alpha varies, which must not reach the file; each as the encoder
// bands it by itself, and cut into bands of one and of seven rows on
// several threads, so the joined stream's seams and checksum are read.
TEST_P(PngDecodedBy, EveryShapeComesBackExactly) {
  const ScratchFolder folder;
  const auto grow = [](void* block, std::size_t size) { return std::realloc(block, size); };
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {1, 37}, {53, 1}, {301, 203}}) {
    for (const detail::PngBanding banding :
         {detail::PngBanding{}, detail::PngBanding{1, 4}, detail::PngBanding{7, 3}}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " in bands of " +
                   std::to_string(banding.rowsPerBand) + " rows");
      const Bitmap32 picture = testing::Pattern(width, height, width + height, 77);
      const std::string path = folder / "picture.png";
      const EncodedPng png = detail::EncodePng(picture, 96, grow, banding);
      testing::WriteBytes(path, std::string(reinterpret_cast<const char*>(png.data.get()), png.size));
      if (GetParam().command == nullptr) {
        EXPECT_EQ(DecodedByLibpng(path), Rgb(picture));
        continue;
      }
      char command[512];
      std::snprintf(command, sizeof command, GetParam().command, path.c_str());
      EXPECT_EQ(Decoded(command), Rgb(picture));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, PngDecodedBy,
                         ::testing::Values(DecoderCase{"libpng", nullptr},
                                           DecoderCase{"ImageMagick", "convert '%s' -depth 8 RGB:- 2>/dev/null"},
                                           DecoderCase{"Pillow",
                                                       "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                                       "im = Image.open(sys.argv[1]); assert im.mode == 'RGB'; "
                                                       "sys.stdout.buffer.write(im.tobytes())\" '%s'"}),
                         [](const ::testing::TestParamInfo<DecoderCase>& row) { return std::string(row.param.name); });

// A picture whose fourth byte is its window's alpha keeps it (RGBA), also
// across the seams of bands; any other is written RGB, alpha dropped. As
// two other programs decode it.
TEST(PngFile, KeptAlphaDecodesAsRgbaElseRgb) {
  const ScratchFolder folder;
  const Bitmap32 picture = testing::AlphaPattern(301, 203, 4);
  Bitmap32 opaque = picture;
  for (std::size_t i = 0; i < opaque.PixelCount(); ++i) opaque.Bits()[i] |= 0xFF000000u;
  const auto grow = [](void* block, std::size_t size) { return std::realloc(block, size); };
  for (const bool keep : {true, false}) {
    for (const detail::PngBanding banding : {detail::PngBanding{}, detail::PngBanding{7, 3}}) {
      SCOPED_TRACE(std::string(keep ? "alpha kept" : "alpha dropped") + ", bands of " +
                   std::to_string(banding.rowsPerBand) + " rows");
      const std::string path = folder / "picture.png";
      const EncodedPng png = detail::EncodePng(picture, 96, grow, banding, keep);
      testing::WriteBytes(path, std::string(reinterpret_cast<const char*>(png.data.get()), png.size));
      for (const auto& decoded : {testing::DecodedByImageMagick(path), testing::DecodedByPillow(path)}) {
        EXPECT_EQ(decoded.hasAlpha, keep);
        EXPECT_TRUE(decoded.pixels == (keep ? picture : opaque));
      }
    }
  }
  // The file the save commands write, kept as asked.
  const std::string saved = folder / "saved.png";
  WritePngFile(saved, picture, 96, true);
  EXPECT_TRUE(testing::DecodedByPillow(saved).pixels == picture);
}

// The file as written from the save commands, end to end.
// The filter of each row is the one whose bytes, taken as signed, sum
// smallest in magnitude (the first of equals), and every filter's rows come
// back exactly. Rows of noise, flat rows, repeated rows and smooth ones in
// both directions, so that each filter is the best for some.
TEST(PngFile, EachRowTakesTheFilterThatLeavesItSmallestAndComesBackExactly) {
  constexpr int kWidth = 23;
  constexpr int kHeight = 40;
  constexpr std::size_t kPixel = 3;
  constexpr std::size_t kBytes = kWidth * kPixel;
  std::uint32_t seed = 12345;
  const auto random = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(range));
  };
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<int> row(kBytes);
    const int kind = y % 5;
    for (std::size_t i = 0; i < kBytes; ++i) {
      const int x = static_cast<int>(i / kPixel);
      const int channel = static_cast<int>(i % kPixel);
      switch (kind) {
        case 0:  // noise
          row[i] = random(256);
          break;
        case 1:  // the row above with a little noise
          row[i] = std::clamp(rows.back()[i] + random(3) - 1, 0, 255);
          break;
        case 2:  // a ramp along the row
          row[i] = (x * (channel + 3) + y) & 0xFF;
          break;
        case 3:  // smooth in both directions
          row[i] = (x * x / 3 + y * y / 2 + channel * 40 + random(2)) & 0xFF;
          break;
        default:  // one colour
          row[i] = 17 * channel + 5;
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  Bitmap32 picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const std::vector<int>& r = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(x) * kPixel;
      picture.SetPixel(x, y,
                       Color32(static_cast<std::uint8_t>(r[i]), static_cast<std::uint8_t>(r[i + 1]),
                               static_cast<std::uint8_t>(r[i + 2])));
    }
  }
  const ScratchFolder folder;
  const std::string path = folder / "filters.png";
  const auto grow = [](void* block, std::size_t size) { return std::realloc(block, size); };
  const EncodedPng png = detail::EncodePng(picture, 96, grow, {});
  const std::vector<std::uint8_t> file(png.data.get(), png.data.get() + png.size);
  testing::WriteBytes(path, std::string(file.begin(), file.end()));
  EXPECT_EQ(DecodedByLibpng(path), Rgb(picture));

  std::vector<std::uint8_t> stream;
  for (const auto& [type, payload] : Chunks(file)) {
    if (type == "IDAT") stream.insert(stream.end(), payload.begin(), payload.end());
  }
  std::vector<std::uint8_t> filtered(static_cast<std::size_t>(kHeight) * (kBytes + 1));
  uLongf length = static_cast<uLongf>(filtered.size());
  ASSERT_EQ(uncompress(filtered.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  ASSERT_EQ(length, filtered.size());

  const auto paeth = [](int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  std::vector<int> used(5, 0);
  const std::vector<int> zeros(kBytes, 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const std::vector<int>& row = rows[y];
    const std::vector<int>& above = y > 0 ? rows[y - 1] : zeros;
    long sums[5] = {};
    for (std::size_t i = 0; i < kBytes; ++i) {
      const int a = i >= kPixel ? row[i - kPixel] : 0;
      const int c = i >= kPixel ? above[i - kPixel] : 0;
      const int predictions[5] = {0, a, above[i], (a + above[i]) / 2, paeth(a, above[i], c)};
      for (int type = 0; type < 5; ++type) {
        const int v = (row[i] - predictions[type]) & 0xFF;
        sums[type] += v < 128 ? v : 256 - v;
      }
    }
    const int best = static_cast<int>(std::min_element(sums, sums + 5) - sums);
    EXPECT_EQ(filtered[y * (kBytes + 1)], best) << "row " << y;
    ++used[static_cast<std::size_t>(best)];
  }
  // The picture shows each filter at work, or it shows too little.
  EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0)
      << used[0] << " " << used[1] << " " << used[2] << " " << used[3] << " " << used[4];
}

TEST(PngFile, WrittenFileDecodesToThePicture) {
  const ScratchFolder folder;
  const Bitmap32 picture = testing::Pattern(640, 480, 5, 200);
  const std::string path = folder / "saved.png";
  WritePngFile(path, picture, 96);
  EXPECT_EQ(DecodedByLibpng(path), Rgb(picture));
}

TEST(PngFile, EightBitRgbNotInterlacedWithTheScreensResolution) {
  const EncodedPng png = EncodePng(testing::Pattern(20, 10, 3), 120);
  const std::vector<std::uint8_t> file(png.data.get(), png.data.get() + png.size);
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  const auto chunks = Chunks(file);
  ASSERT_FALSE(chunks.empty());
  ASSERT_EQ(chunks.front().first, "IHDR");
  const std::vector<std::uint8_t>& ihdr = chunks.front().second;
  EXPECT_EQ(BigEndian32(&ihdr[0]), 20u);
  EXPECT_EQ(BigEndian32(&ihdr[4]), 10u);
  EXPECT_EQ(ihdr[8], 8);   // bits per sample
  EXPECT_EQ(ihdr[9], 2);   // truecolour, no alpha
  EXPECT_EQ(ihdr[12], 0);  // not interlaced
  bool physical = false;
  for (const auto& [type, payload] : chunks) {
    if (type != "pHYs") continue;
    physical = true;
    // 120 dots per inch in dots per metre, rounded.
    EXPECT_EQ(BigEndian32(&payload[0]), 4724u);
    EXPECT_EQ(BigEndian32(&payload[4]), 4724u);
    EXPECT_EQ(payload[8], 1);  // the metre
  }
  EXPECT_TRUE(physical);
  EXPECT_EQ(chunks.back().first, "IEND");
}

TEST(PngFile, NoResolutionNoPhysChunk) {
  const EncodedPng png = EncodePng(testing::Pattern(4, 4, 1), 0);
  for (const auto& chunk : Chunks({png.data.get(), png.data.get() + png.size})) EXPECT_NE(chunk.first, "pHYs");
}

TEST(PngFile, AnEmptyPictureIsAPlainFailureAndTouchesNoFile) {
  const ScratchFolder folder;
  const std::string path = folder / "old.png";
  testing::WriteBytes(path, "old content");
  for (const Bitmap32& empty : {Bitmap32(), Bitmap32(0, 5), Bitmap32(5, 0)}) {
    try {
      WritePngFile(path, empty, 96);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& failure) {
      EXPECT_STREQ(failure.what(), "There is no picture to save");
    }
  }
  const std::vector<std::uint8_t> kept = ReadBytes(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old content");
  EXPECT_EQ(testing::Names(folder.Path()), std::vector<std::string>{"old.png"});
}

TEST(PngStream, AMemoryBlockThatCannotGrowIsAStreamError) {
  const auto refuse = [](void*, std::size_t) -> void* { return nullptr; };
  EXPECT_THROW(detail::EncodePng(testing::Pattern(64, 64, 2), 96, refuse, {}), EStreamError);
}

// A sink that takes only part of what it is given.
class ShortSink final : public ByteSink {
 public:
  std::size_t Write(const void*, std::size_t size) override { return size / 2; }
};

TEST(PngStream, ASinkThatStoresLessIsAWriteError) {
  ShortSink sink;
  EXPECT_THROW(WritePngStream(sink, testing::Pattern(8, 8, 4), 96), EWriteError);
}

}  // namespace
}  // namespace vitrine
