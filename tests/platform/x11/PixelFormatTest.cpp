// Conversion of the server's image rows into Bitmap32 pixels, one row per
// pixel layout a server may use.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/Bitmap32.h"
#include "platform/x11/PixelFormat.h"

namespace vitrine {
namespace {

struct DecodeCase {
  const char* name;
  PixelLayout layout;
  std::vector<std::uint8_t> bytes;  // one image row as the server sends it
  std::vector<std::uint32_t> pixels;
};

class PixelDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PixelDecoding, ConvertsRowToBlueGreenRedAlpha) {
  const DecodeCase& c = GetParam();
  const auto decoder = PixelDecoder::For(c.layout);
  ASSERT_TRUE(decoder);
  std::vector<std::uint32_t> out(c.pixels.size(), 0xDEADBEEF);
  decoder->DecodeRow(c.bytes.data(), out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(out, c.pixels);
}

constexpr PixelLayout Layout(int depth, int bpp, bool msb, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return PixelLayout{depth, bpp, 32, msb, r, g, b};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelDecoding,
    ::testing::Values(
        // The pad byte of depth 24 never reaches the picture.
        DecodeCase{"Depth24Lsb",
                   Layout(24, 32, false, 0xFF0000, 0xFF00, 0xFF),
                   {0x10, 0x20, 0x30, 0x00, 0x01, 0x02, 0x03, 0x7F},
                   {Color32(0x30, 0x20, 0x10), Color32(0x03, 0x02, 0x01)}},
        DecodeCase{"Depth32KeepsAlpha",
                   Layout(32, 32, false, 0xFF0000, 0xFF00, 0xFF),
                   {0x10, 0x20, 0x30, 0x80, 0x01, 0x02, 0x03, 0x00},
                   {Color32(0x30, 0x20, 0x10, 0x80), Color32(0x03, 0x02, 0x01, 0x00)}},
        DecodeCase{"Depth24Msb",
                   Layout(24, 32, true, 0xFF0000, 0xFF00, 0xFF),
                   {0x00, 0x30, 0x20, 0x10},
                   {Color32(0x30, 0x20, 0x10)}},
        DecodeCase{"Depth32Msb",
                   Layout(32, 32, true, 0xFF0000, 0xFF00, 0xFF),
                   {0x80, 0x30, 0x20, 0x10},
                   {Color32(0x30, 0x20, 0x10, 0x80)}},
        // 565: full channels become 255, a middle green 0x20 of 0x3F.
        DecodeCase{"Depth16Rgb565",
                   Layout(16, 16, false, 0xF800, 0x07E0, 0x001F),
                   {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x04},
                   {Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255), Color32(0, 130, 0)}},
        DecodeCase{"Depth16Rgb565Msb",
                   Layout(16, 16, true, 0xF800, 0x07E0, 0x001F),
                   {0xF8, 0x00, 0x00, 0x1F},
                   {Color32(255, 0, 0), Color32(0, 0, 255)}},
        DecodeCase{"Depth15Rgb555",
                   Layout(15, 16, false, 0x7C00, 0x03E0, 0x001F),
                   {0xFF, 0x7F, 0x10, 0x42},
                   {Color32(255, 255, 255), Color32(132, 132, 132)}},
        DecodeCase{"Depth16Bgr565", Layout(16, 16, false, 0x001F, 0x07E0, 0xF800), {0x1F, 0x00}, {Color32(255, 0, 0)}},
        DecodeCase{"Packed24Lsb",
                   Layout(24, 24, false, 0xFF0000, 0xFF00, 0xFF),
                   {0x10, 0x20, 0x30, 0x01, 0x02, 0x03},
                   {Color32(0x30, 0x20, 0x10), Color32(0x03, 0x02, 0x01)}},
        DecodeCase{"Packed24Msb",
                   Layout(24, 24, true, 0xFF0000, 0xFF00, 0xFF),
                   {0x30, 0x20, 0x10},
                   {Color32(0x30, 0x20, 0x10)}},
        DecodeCase{"Depth8Rgb332",
                   Layout(8, 8, false, 0xE0, 0x1C, 0x03),
                   {0xE0, 0x1C, 0x03, 0xFF},
                   {Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255), Color32(255, 255, 255)}},
        DecodeCase{"Depth30TenBitChannels",
                   Layout(30, 32, false, 0x3FF00000, 0x000FFC00, 0x000003FF),
                   {0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F},
                   {Color32(0, 0, 255), Color32(255, 0, 0)}}),
    [](const auto& row) { return std::string(row.param.name); });

struct RejectCase {
  const char* name;
  PixelLayout layout;
};

class UnreadableLayout : public ::testing::TestWithParam<RejectCase> {};

TEST_P(UnreadableLayout, HasNoDecoder) { EXPECT_FALSE(PixelDecoder::For(GetParam().layout)); }

INSTANTIATE_TEST_SUITE_P(
    Layouts, UnreadableLayout,
    ::testing::Values(RejectCase{"NoMasks", Layout(8, 8, false, 0, 0, 0)},
                      RejectCase{"FourBitsPerPixel", Layout(4, 4, false, 0x8, 0x6, 0x1)},
                      RejectCase{"OverlappingMasks", Layout(16, 16, false, 0xF800, 0x0FE0, 0x001F)},
                      RejectCase{"SplitMask", Layout(16, 16, false, 0xF801, 0x07E0, 0x001E)},
                      RejectCase{"MaskBeyondDepth", Layout(16, 32, false, 0xFF0000, 0xFF00, 0xFF)},
                      RejectCase{"DepthAbovePixelSize", Layout(24, 16, false, 0xF800, 0x07E0, 0x001F)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PixelDecoder, RowsArePaddedToTheScanlinePad) {
  const auto decoder = PixelDecoder::For(Layout(16, 16, false, 0xF800, 0x07E0, 0x001F));
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->Stride(3), 8u);
  EXPECT_EQ(decoder->Stride(4), 8u);
  const auto packed = PixelDecoder::For(Layout(24, 24, false, 0xFF0000, 0xFF00, 0xFF));
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->Stride(5), 16u);
}

}  // namespace
}  // namespace vitrine
