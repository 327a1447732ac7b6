#include "export/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/base/Exceptions.h"
#include "tests/support/ExportFiles.h"

namespace vitrine {
namespace {

using testing::Hex;
using testing::ReadBytes;
using testing::ScratchFolder;

struct BmpCase {
  const char* name;
  Bitmap32 picture;
  // The whole file, as hex.
  const char* file;
};

Bitmap32 Pixels(int width, int height, std::initializer_list<std::uint32_t> values) {
  Bitmap32 picture(width, height);
  std::copy(values.begin(), values.end(), picture.Bits());
  return picture;
}

class BmpFileTest : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFileTest, FileHoldsTheHeaderAndThePixelsAsInMemory) {
  const ScratchFolder folder;
  const std::string path = folder / "picture.bmp";
  WriteBmpFile(path, GetParam().picture);
  EXPECT_EQ(ReadBytes(path), Hex(GetParam().file));
}

// Header: "BM", file size, two reserved, pixel offset 54; information
// header 40, width, minus height, 1 plane, 32 bits, uncompressed, pixel
// bytes, two resolutions, two colour counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpFileTest,
    ::testing::Values(BmpCase{"Empty", Bitmap32(),
                              "424D 36000000 0000 0000 36000000  28000000 00000000 00000000 0100 2000 00000000 00000000"
                              "00000000 00000000 00000000 00000000"},
                      BmpCase{"WidthOnly", Bitmap32(5, 0),
                              "424D 36000000 0000 0000 36000000  28000000 05000000 00000000 0100 2000 00000000 00000000"
                              "00000000 00000000 00000000 00000000"},
                      BmpCase{"HeightOnly", Bitmap32(0, 7),
                              "424D 36000000 0000 0000 36000000  28000000 00000000 F9FFFFFF 0100 2000 00000000 00000000"
                              "00000000 00000000 00000000 00000000"},
                      BmpCase{"OnePixel", Pixels(1, 1, {Color32(0x11, 0x22, 0x33, 0x44)}),
                              "424D 3A000000 0000 0000 36000000  28000000 01000000 FFFFFFFF 0100 2000 00000000 04000000"
                              "00000000 00000000 00000000 00000000  33221144"},
                      // Top row first, each pixel blue, green, red, alpha; alpha 0 stays 0.
                      BmpCase{
                          "ThreeByTwo",
                          Pixels(3, 2,
                                 {Color32(0xFF, 0, 0), Color32(0, 0xFF, 0), Color32(0, 0, 0xFF), Color32(1, 2, 3, 0),
                                  Color32(0x80, 0x40, 0x20, 0x7F), Color32(0xFF, 0xFF, 0xFF, 0xFF)}),
                          "424D 4E000000 0000 0000 36000000  28000000 03000000 FEFFFFFF 0100 2000 00000000 18000000"
                          "00000000 00000000 00000000 00000000"
                          "0000FFFF 00FF00FF FF0000FF  03020100 2040807F FFFFFFFF"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BmpFile, ReplacesALongerFileWholeAndKeepsItsMode) {
  const ScratchFolder folder;
  const std::string path = folder / "old.bmp";
  testing::WriteBytes(path, std::string(1000, 'x'), 0640);
  WriteBmpFile(path, Pixels(1, 1, {Color32(1, 2, 3)}));
  EXPECT_EQ(ReadBytes(path).size(), 58u);
  EXPECT_EQ(testing::Mode(path), 0640u);
  EXPECT_EQ(testing::Names(folder.Path()), std::vector<std::string>{"old.bmp"});
}

// Stores at most `capacity` bytes in all.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(std::size_t capacity) : capacity_(capacity) {}
  std::size_t Write(const void* data, std::size_t size) override {
    const std::size_t n = std::min(size, capacity_ - bytes.size());
    bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    ++writes;
    return n;
  }
  std::vector<std::uint8_t> bytes;
  int writes = 0;

 private:
  std::size_t capacity_;
};

TEST(BmpStream, TwoWritesWhateverTheSizeAndAShortOneIsAWriteError) {
  const Bitmap32 picture = testing::NoisePicture(64, 32);
  const std::size_t whole = 54 + 64 * 32 * 4;
  struct SinkCase {
    std::size_t capacity;
    bool fails;
    int writes;
  };
  for (const SinkCase c : {SinkCase{whole, false, 2}, SinkCase{whole - 1, true, 2}, SinkCase{54, true, 2},
                           SinkCase{53, true, 1}, SinkCase{0, true, 1}}) {
    SCOPED_TRACE(c.capacity);
    LimitedSink sink(c.capacity);
    if (c.fails) {
      try {
        WriteBmpStream(sink, picture);
        ADD_FAILURE() << "no failure";
      } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
      }
    } else {
      WriteBmpStream(sink, picture);
      ASSERT_EQ(sink.bytes.size(), whole);
      EXPECT_EQ(std::memcmp(sink.bytes.data() + 54, picture.Bits(), whole - 54), 0);
    }
    EXPECT_EQ(sink.writes, c.writes);
  }
  // An empty picture: the header alone.
  LimitedSink sink(1000);
  WriteBmpStream(sink, Bitmap32());
  EXPECT_EQ(sink.writes, 1);
  EXPECT_EQ(sink.bytes.size(), 54u);
}

TEST(BmpSize, PicturesPastTheFormatsSignedSizesAreRefused) {
  struct SizeCase {
    int width, height;
    std::optional<std::int32_t> size;
  };
  for (const SizeCase c : {SizeCase{0, 0, 54}, SizeCase{3, 2, 78}, SizeCase{23170, 23170, 2147395654},
                           // 54 + 4 x 536870898 = 2147483646, the last to fit.
                           SizeCase{536870898, 1, 2147483646}, SizeCase{1, 536870899, std::nullopt},
                           SizeCase{65536, 65536, std::nullopt}, SizeCase{2147483647, 2147483647, std::nullopt}}) {
    EXPECT_EQ(BmpFileSize(c.width, c.height), c.size) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace vitrine
