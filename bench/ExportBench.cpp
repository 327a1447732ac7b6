// The writers on a photographic picture (3840 x 2160, or the size the
// command line names), each beside its floor
// in the same run: the JPEG file beside cjpeg on the same pixels as PPM
// with the same settings, the BMP file beside one write of as many bytes
// to the same folder, with and without fsync (the save syncs). Each run is
// checked: the JPEG decodes (by djpeg) to the picture and holds the same
// bytes as cjpeg's file (same library, same settings, same rows), the BMP
// holds the bitmap's bytes; a wrong file fails the benchmark. The runs of
// all benchmarks may be interleaved: cjpeg's file to compare with is made
// once before any of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "export/BmpWriter.h"
#include "export/JpegWriter.h"
#include "export/ReplacingFile.h"
#include "tests/support/StartedProgram.h"

namespace vitrine {
namespace {

using testing::RunToEnd;

// The picture's size: 3840 x 2160 unless the command line names another.
int pictureWidth = 3840;
int pictureHeight = 2160;

std::string folder;  // where every file goes: one file system for all

std::string In(const char* name) { return folder + "/" + name; }

// Smooth value noise: a lattice of random values every `cell` pixels,
// blended with a smooth step.
class ValueNoise {
 public:
  ValueNoise(int cell, std::uint32_t seed) : cell_(cell), columns_(pictureWidth / cell + 2) {
    std::mt19937 random(seed);
    values_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(pictureHeight / cell + 2));
    for (float& v : values_) v = static_cast<float>(random()) / 4294967296.0f;
  }
  float At(int x, int y) const {
    const int cx = x / cell_, cy = y / cell_;
    const float fx = Smooth(static_cast<float>(x % cell_) / static_cast<float>(cell_));
    const float fy = Smooth(static_cast<float>(y % cell_) / static_cast<float>(cell_));
    const float top = Lerp(V(cx, cy), V(cx + 1, cy), fx);
    const float bottom = Lerp(V(cx, cy + 1), V(cx + 1, cy + 1), fx);
    return Lerp(top, bottom, fy);
  }

 private:
  static float Smooth(float t) { return t * t * (3 - 2 * t); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
  float V(int x, int y) const { return values_[static_cast<std::size_t>(y * columns_ + x)]; }
  int cell_;
  int columns_;
  std::vector<float> values_;
};

// What a photograph has: broad light, soft shapes at several scales, hard
// edges, and grain.
Bitmap32 PhotographicPicture() {
  Bitmap32 picture(pictureWidth, pictureHeight);
  const ValueNoise broad(480, 1), middle(96, 2), fine(12, 3), texture(3, 6), tint(240, 4);
  std::mt19937 grain(5);
  for (int y = 0; y < pictureHeight; ++y) {
    std::uint32_t* row = picture.ScanLine(y);
    for (int x = 0; x < pictureWidth; ++x) {
      const float light =
          0.2f + 0.45f * broad.At(x, y) + 0.2f * middle.At(x, y) + 0.08f * fine.At(x, y) + 0.16f * texture.At(x, y);
      // Hard edges: the light steps where the middle scale crosses a level.
      const float edge = middle.At(x, y) > 0.62f ? 0.12f : 0.0f;
      const float t = tint.At(x, y);
      const float channels[3] = {light + edge + 0.15f * (t - 0.5f), light + edge * 0.5f, light - 0.2f * (t - 0.5f)};
      std::uint8_t bytes[3];
      for (int c = 0; c < 3; ++c) {
        const float noisy = channels[c] * 255.0f + static_cast<float>(static_cast<int>(grain() % 17) - 8);
        bytes[c] = static_cast<std::uint8_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, noisy))));
      }
      row[x] = Color32(bytes[0], bytes[1], bytes[2]);
    }
  }
  return picture;
}

const Bitmap32& Picture() {
  static const Bitmap32 picture = PhotographicPicture();
  return picture;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM of the picture's red, green, blue.
std::string PpmOf(const Bitmap32& picture) {
  std::string ppm = "P6\n" + std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n255\n";
  const std::size_t header = ppm.size();
  ppm.resize(header + picture.PixelCount() * 3);
  char* out = ppm.data() + header;
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
    const std::uint32_t p = picture.Bits()[i];
    *out++ = static_cast<char>(p >> 16);
    *out++ = static_cast<char>(p >> 8);
    *out++ = static_cast<char>(p);
  }
  return ppm;
}

// The peak signal-to-noise ratio of a JPEG file against the picture, in
// decibels, decoded by another program (djpeg); 0 when it does not decode
// to a picture of the same size.
double DecodedPsnr(const std::string& jpeg) {
  const std::string ppmPath = In("decoded.ppm");
  if (!RunToEnd({"djpeg", "-ppm", "-outfile", ppmPath.c_str(), jpeg.c_str()})) return 0;
  const std::vector<std::uint8_t> ppm = ReadFile(ppmPath);
  std::remove(ppmPath.c_str());
  const std::string expectedHeader =
      "P6\n" + std::to_string(pictureWidth) + " " + std::to_string(pictureHeight) + "\n255\n";
  if (ppm.size() != expectedHeader.size() + Picture().PixelCount() * 3 ||
      std::memcmp(ppm.data(), expectedHeader.data(), expectedHeader.size()) != 0) {
    return 0;
  }
  const std::string source = PpmOf(Picture());
  double squares = 0;
  for (std::size_t i = expectedHeader.size(); i < ppm.size(); ++i) {
    const double d = static_cast<double>(ppm[i]) - static_cast<double>(static_cast<std::uint8_t>(source[i]));
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(ppm.size() - expectedHeader.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

constexpr double kLeastPsnr = 30.0;

void CheckJpeg(benchmark::State& state, const std::string& path) {
  const double psnr = DecodedPsnr(path);
  state.counters["psnr_db"] = psnr;
  state.counters["bytes"] = static_cast<double>(ReadFile(path).size());
  if (psnr < kLeastPsnr) state.SkipWithError(("the file does not decode to the picture: " + path).c_str());
}

bool RunCjpeg(const std::string& out) {
  return RunToEnd({"cjpeg", "-quality", "90", "-dct", "float", "-outfile", out.c_str(), In("picture.ppm").c_str()});
}

void CheckSameBytesAsCjpeg(benchmark::State& state, const std::string& path) {
  if (ReadFile(path) != ReadFile(In("reference.jpg"))) {
    state.SkipWithError(("the bytes differ from cjpeg's: " + path).c_str());
  }
}

void BM_WriteJpegFile(benchmark::State& state) {
  const std::string path = In("vitrine.jpg");
  for (auto _ : state) WriteJpegFile(path, Picture());
  CheckJpeg(state, path);
  CheckSameBytesAsCjpeg(state, path);
}

void BM_Cjpeg(benchmark::State& state) {
  const std::string out = In("cjpeg.jpg");
  for (auto _ : state) {
    if (!RunCjpeg(out)) {
      state.SkipWithError("cjpeg failed");
      return;
    }
  }
  CheckJpeg(state, out);
  CheckSameBytesAsCjpeg(state, out);
}

std::size_t BmpBytes() { return 54 + Picture().PixelCount() * 4; }

// Both ways of writing are timed twice: to a new name (the last round's
// file goes untimed) and over the existing file of the last round, which
// each way then has to drop. state.range(0): 1 to replace.
bool Replacing(const benchmark::State& state) { return state.range(0) == 1; }

void DropUntimed(benchmark::State& state, const std::string& path) {
  if (Replacing(state)) return;
  state.PauseTiming();
  unlink(path.c_str());
  state.ResumeTiming();
}

void BM_WriteBmpFile(benchmark::State& state) {
  const std::string path = In("vitrine.bmp");
  for (auto _ : state) {
    DropUntimed(state, path);
    WriteBmpFile(path, Picture());
    // The old file is freed after the save has returned, as the program
    // does at its next turn.
    state.PauseTiming();
    ReleaseReplacedFiles();
    state.ResumeTiming();
  }
  const std::vector<std::uint8_t> file = ReadFile(path);
  if (file.size() != BmpBytes() || file[0] != 'B' || file[1] != 'M' ||
      std::memcmp(file.data() + 54, Picture().Bits(), file.size() - 54) != 0) {
    state.SkipWithError("the BMP does not hold the bitmap's bytes");
  }
}

// One write of as many bytes, from the bitmap's memory, into a file of the
// same folder: created, or emptied first when it exists.
void PlainWrite(benchmark::State& state, bool sync) {
  const std::string path = In(sync ? "plain-sync.bin" : "plain.bin");
  const std::size_t size = BmpBytes();
  // The bitmap's pixels and 54 bytes more: the same number of bytes.
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data() + 54, Picture().Bits(), size - 54);
  for (auto _ : state) {
    DropUntimed(state, path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && write(fd, bytes.data(), size) == static_cast<ssize_t>(size) && (!sync || fsync(fd) == 0);
    if (fd >= 0) close(fd);
    if (!ok) {
      state.SkipWithError("the plain write failed");
      return;
    }
  }
  if (ReadFile(path).size() != size) state.SkipWithError("the plain file is short");
}

void BM_PlainWrite(benchmark::State& state) { PlainWrite(state, false); }
void BM_PlainWriteFsync(benchmark::State& state) { PlainWrite(state, true); }

BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainWrite)
    ->ArgName("replace")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_PlainWriteFsync)
    ->ArgName("replace")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_WriteBmpFile)
    ->ArgName("replace")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
}  // namespace vitrine

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2 && !(argc == 3 && std::sscanf(argv[2], "%dx%d", &vitrine::pictureWidth, &vitrine::pictureHeight) == 2 &&
                     vitrine::pictureWidth > 0 && vitrine::pictureHeight > 0)) {
    std::fprintf(stderr, "usage: export_bench [benchmark options] FOLDER [WIDTHxHEIGHT]\n");
    return 2;
  }
  vitrine::folder = argv[1];
  {
    std::ofstream ppm(vitrine::In("picture.ppm"), std::ios::binary);
    ppm << vitrine::PpmOf(vitrine::Picture());
  }
  if (!vitrine::RunCjpeg(vitrine::In("reference.jpg"))) {
    std::fprintf(stderr, "export_bench: cjpeg failed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
