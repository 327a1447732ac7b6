// The PNG writer on a 3840 x 2160 screenshot-like picture beside a
// single-threaded libpng writer at the same level (the floor it is cut
// into bands to beat) and the two common tools at their default settings
// on the same pixels (PPM in), in interleaved rounds: time and file size
// against each. Exits non-zero when a file does not decode to the picture
// or a tool fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/LibpngWriter.h"
#include "bench/ScreenshotPicture.h"
#include "export/PngWriter.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool Run(std::vector<std::string> argv, const std::string& outputFile) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<unsigned char> Rgb(const vitrine::Bitmap32& picture) {
  std::vector<unsigned char> rgb;
  rgb.reserve(picture.PixelCount() * 3);
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
    const std::uint32_t p = picture.Bits()[i];
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  return rgb;
}

bool DecodesTo(const std::string& png, const std::vector<unsigned char>& rgb, const std::string& scratch) {
  if (!Run({"convert", png, "-depth", "8", "RGB:" + scratch}, "")) return false;
  std::ifstream in(scratch, std::ios::binary);
  const std::vector<unsigned char> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decoded == rgb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_bench FOLDER [ROUNDS] [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const int width = argc > 4 ? std::atoi(argv[3]) : 3840;
  const int height = argc > 4 ? std::atoi(argv[4]) : 2160;
  const vitrine::Bitmap32 picture = vitrine::bench::ScreenshotPicture(width, height);
  const std::vector<unsigned char> rgb = Rgb(picture);
  const std::string ppm = folder + "/picture.ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
  const std::string ours = folder + "/ours.png";
  const std::string pnm = folder + "/pnmtopng.png";
  const std::string magick = folder + "/convert.png";
  const std::string single = folder + "/libpng.png";
  std::vector<double> tOurs;
  std::vector<double> tSingle;
  std::vector<double> tPnm;
  std::vector<double> tMagick;
  const auto timed = [](const auto& body) {
    const auto start = Clock::now();
    const bool ok = body();
    return ok ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1.0;
  };
  for (int round = 0; round < rounds; ++round) {
    tOurs.push_back(timed([&] {
      vitrine::WritePngFile(ours, picture, 96);
      return true;
    }));
    tSingle.push_back(timed([&] {
      const std::vector<std::uint8_t> bytes = vitrine::bench::LibpngLevel3(picture);
      std::ofstream out(single, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      return !bytes.empty() && out.good();
    }));
    tPnm.push_back(timed([&] { return Run({"pnmtopng", ppm}, pnm); }));
    tMagick.push_back(timed([&] { return Run({"convert", ppm, magick}, ""); }));
    if (tPnm.back() < 0 || tMagick.back() < 0 || tSingle.back() < 0) {
      std::fprintf(stderr, "png_bench: a peer tool failed\n");
      return 1;
    }
  }
  const std::string scratch = folder + "/decoded.rgb";
  for (const std::string& file : {ours, single, pnm, magick}) {
    if (!DecodesTo(file, rgb, scratch)) {
      std::fprintf(stderr, "png_bench: %s does not decode to the picture\n", file.c_str());
      return 1;
    }
  }
  const double mOurs = Median(tOurs);
  const double mPnm = Median(tPnm);
  const double mMagick = Median(tMagick);
  const double mSingle = Median(tSingle);
  const bool pnmFaster = mPnm <= mMagick;
  const double fastest = pnmFaster ? mPnm : mMagick;
  const auto size = [](const std::string& f) { return static_cast<double>(std::filesystem::file_size(f)); };
  const double sizeRatio = size(ours) / size(pnmFaster ? pnm : magick);
  std::printf("%-40s %10s %12s\n", "median of rounds", "ms", "bytes");
  std::printf("%-40s %10.1f %12.0f\n", "WritePngFile (level 3, adaptive filters)", mOurs, size(ours));
  std::printf("%-40s %10.1f %12.0f\n", "libpng level 3, one thread", mSingle, size(single));
  std::printf("%-40s %10.1f %12.0f\n", "pnmtopng", mPnm, size(pnm));
  std::printf("%-40s %10.1f %12.0f\n", "convert", mMagick, size(magick));
  std::printf("PNG time: %.2f x %s, the faster peer (goal <= 1.0: %s)\n", mOurs / fastest,
              pnmFaster ? "pnmtopng" : "convert", mOurs / fastest <= 1.0 ? "met" : "not met");
  std::printf("PNG size: %.3f x %s's file (goal <= 1.1: %s); every file decodes to the picture\n", sizeRatio,
              pnmFaster ? "pnmtopng" : "convert", sizeRatio <= 1.1 ? "met" : "not met");
  const double singleTime = mOurs / mSingle;
  const double singleSize = size(ours) / size(single);
  std::printf("PNG vs one thread time: %.3f x libpng level 3 (goal <= 0.15: %s)\n", singleTime,
              singleTime <= 0.15 ? "met" : "not met");
  std::printf("PNG vs one thread size: %.3f x libpng level 3's file (goal <= 1.05: %s)\n", singleSize,
              singleSize <= 1.05 ? "met" : "not met");
  return 0;
}
