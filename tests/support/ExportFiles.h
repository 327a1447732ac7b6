#pragma once

// What the export tests share: scratch folders, files read back, JPEG
// files decoded and their markers listed, a child process to run a writer
// under other limits or another user.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// The names in `folder`, hidden ones included, sorted.
std::vector<std::string> Names(const std::string& folder);
mode_t Mode(const std::string& path);

// "4D42 0A" -> the bytes; spaces are ignored.
std::vector<std::uint8_t> Hex(const std::string& text);

// A picture without sharp edges, which JPEG keeps close.
Bitmap32 SmoothPicture(int width, int height, int seed = 0);
// A picture of uniform noise, which JPEG cannot make small.
Bitmap32 NoisePicture(int width, int height, std::uint32_t seed = 1);

// A JPEG file decoded by the codec, with what its header said.
struct DecodedJpeg {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int components = 0;
  bool progressive = false;
  bool arithmetic = false;
  std::vector<std::pair<int, int>> sampling;  // per component: horizontal, vertical
  bool jfif = false;
  int jfifMajor = 0, jfifMinor = 0, densityUnit = -1, xDensity = 0, yDensity = 0;
  bool adobe = false;
  // The quantisation tables 0 and 1 in natural order (empty when missing).
  std::vector<int> quant[2];
  Bitmap32 pixels;  // decoded to RGB, alpha 255
};
DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& file);

// The marker segments of a JPEG stream up to its first scan.
struct JpegSegment {
  int marker;  // 0xC0 for SOF0 and so on
  std::vector<std::uint8_t> payload;
};
std::vector<JpegSegment> JpegHeaderSegments(const std::vector<std::uint8_t>& file);

// A PNG file as another program decodes it: its pixels with their alpha
// (255 where the file has none) and whether that program sees an alpha
// channel in it. Empty pixels when the program refuses the file.
struct DecodedPng {
  Bitmap32 pixels;
  bool hasAlpha = false;
};
DecodedPng DecodedByImageMagick(const std::string& path);
DecodedPng DecodedByPillow(const std::string& path);

// The largest difference of one channel between two pictures of one size.
int MaxChannelDifference(const Bitmap32& a, const Bitmap32& b);
double MeanChannelDifference(const Bitmap32& a, const Bitmap32& b);

// Runs `body` in a child process and returns what it wrote to `out` (an
// empty string when it wrote nothing), failing the test if the child did
// not end normally.
std::string InChild(const std::function<void(std::string& out)>& body);

}  // namespace vitrine::testing
