#include "tests/support/ExportFiles.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace vitrine::testing {

ScratchFolder::ScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vitrine-export-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Folders the tests closed are opened again so their content can go.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
    if (entry.is_directory(error)) chmod(entry.path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, error);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  chmod(path.c_str(), mode);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Bitmap32 SmoothPicture(int width, int height, int seed) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / std::max(1, width - 1);
      const double fy = static_cast<double>(y) / std::max(1, height - 1);
      const auto channel = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      picture.SetPixel(x, y,
                       Color32(channel(0.15 + 0.7 * fx), channel(0.2 + 0.6 * fy),
                               channel(0.5 + 0.3 * std::sin(3.0 * fx + 2.0 * fy + seed)), 255));
    }
  }
  return picture;
}

Bitmap32 NoisePicture(int width, int height, std::uint32_t seed) {
  Bitmap32 picture(width, height);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < picture.PixelCount(); ++i)
    picture.Bits()[i] = static_cast<std::uint32_t>(random()) | 0xFF000000u;
  return picture;
}

namespace {

struct DecodeErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void DecodeErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
  errors->pub.format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

struct DecodeSession {
  jpeg_decompress_struct cinfo;
  DecodeErrors errors;
  unsigned char line[3 * JPEG_MAX_DIMENSION];
};

// Holds nothing with a destructor: the codec may longjmp into it.
bool RunDecoder(DecodeSession* s, const std::vector<std::uint8_t>* file, DecodedJpeg* out) {
  s->cinfo.err = jpeg_std_error(&s->errors.pub);
  s->errors.pub.error_exit = DecodeErrorExit;
  if (setjmp(s->errors.jump) != 0) {
    jpeg_destroy_decompress(&s->cinfo);
    return false;
  }
  jpeg_CreateDecompress(&s->cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  jpeg_mem_src(&s->cinfo, file->data(), static_cast<unsigned long>(file->size()));
  jpeg_read_header(&s->cinfo, TRUE);
  out->width = static_cast<int>(s->cinfo.image_width);
  out->height = static_cast<int>(s->cinfo.image_height);
  out->components = s->cinfo.num_components;
  out->progressive = s->cinfo.progressive_mode != 0;
  out->arithmetic = s->cinfo.arith_code != 0;
  for (int i = 0; i < s->cinfo.num_components; ++i) {
    out->sampling.emplace_back(s->cinfo.comp_info[i].h_samp_factor, s->cinfo.comp_info[i].v_samp_factor);
  }
  out->jfif = s->cinfo.saw_JFIF_marker != 0;
  out->jfifMajor = s->cinfo.JFIF_major_version;
  out->jfifMinor = s->cinfo.JFIF_minor_version;
  out->densityUnit = s->cinfo.density_unit;
  out->xDensity = s->cinfo.X_density;
  out->yDensity = s->cinfo.Y_density;
  out->adobe = s->cinfo.saw_Adobe_marker != 0;
  for (int t = 0; t < 2; ++t) {
    if (s->cinfo.quant_tbl_ptrs[t] == nullptr) continue;
    for (int k = 0; k < DCTSIZE2; ++k) out->quant[t].push_back(s->cinfo.quant_tbl_ptrs[t]->quantval[k]);
  }
  s->cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&s->cinfo);
  out->pixels.SetSize(out->width, out->height);
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    unsigned char* line = s->line;
    JSAMPROW rows[1] = {line};
    const int y = static_cast<int>(s->cinfo.output_scanline);
    jpeg_read_scanlines(&s->cinfo, rows, 1);
    for (int x = 0; x < out->width; ++x) {
      out->pixels.SetPixel(x, y, Color32(line[3 * x], line[3 * x + 1], line[3 * x + 2]));
    }
  }
  jpeg_finish_decompress(&s->cinfo);
  jpeg_destroy_decompress(&s->cinfo);
  return true;
}

}  // namespace

DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& file) {
  DecodedJpeg decoded;
  auto session = std::make_unique<DecodeSession>();
  decoded.ok = RunDecoder(session.get(), &file, &decoded);
  if (!decoded.ok) decoded.error = session->errors.message;
  return decoded;
}

std::vector<JpegSegment> JpegHeaderSegments(const std::vector<std::uint8_t>& file) {
  std::vector<JpegSegment> segments;
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) return segments;
  segments.push_back({0xD8, {}});
  std::size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const int marker = file[at + 1];
    const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
    if (length < 2 || at + 2 + length > file.size()) break;
    segments.push_back(
        {marker, std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                           file.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
    if (marker == 0xDA) break;  // the scan's data follows
    at += 2 + length;
  }
  return segments;
}

namespace {
int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
}  // namespace

int MaxChannelDifference(const Bitmap32& a, const Bitmap32& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.PixelCount() && i < b.PixelCount(); ++i) {
    for (const int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(Channel(a.Bits()[i], shift) - Channel(b.Bits()[i], shift)));
  }
  return worst;
}

double MeanChannelDifference(const Bitmap32& a, const Bitmap32& b) {
  double sum = 0;
  const std::size_t n = std::min(a.PixelCount(), b.PixelCount());
  for (std::size_t i = 0; i < n; ++i) {
    for (const int shift : {0, 8, 16}) sum += std::abs(Channel(a.Bits()[i], shift) - Channel(b.Bits()[i], shift));
  }
  return n == 0 ? 0.0 : sum / static_cast<double>(3 * n);
}

namespace {

// Everything `command` writes to its standard output; empty when it fails.
std::string Output(const std::string& command) {
  std::string bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, n);
  if (pclose(pipe) != 0) bytes.clear();
  return bytes;
}

// Packed red, green, blue, alpha bytes as a picture of `width` x `height`;
// empty when there are not as many.
Bitmap32 FromRgba(const std::string& rgba, int width, int height) {
  Bitmap32 picture;
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return picture;
  picture.SetSize(width, height);
  const auto* p = reinterpret_cast<const std::uint8_t*>(rgba.data());
  for (std::size_t i = 0; i < picture.PixelCount(); ++i, p += 4) picture.Bits()[i] = Color32(p[0], p[1], p[2], p[3]);
  return picture;
}

}  // namespace

DecodedPng DecodedByImageMagick(const std::string& path) {
  DecodedPng decoded;
  const std::string facts = Output("identify -format '%w %h %[channels]' '" + path + "' 2>/dev/null");
  int width = 0;
  int height = 0;
  char channels[32] = {};
  if (std::sscanf(facts.c_str(), "%d %d %31s", &width, &height, channels) != 3) return decoded;
  decoded.hasAlpha = std::string(channels).ends_with('a');
  decoded.pixels = FromRgba(Output("convert '" + path + "' -depth 8 RGBA:- 2>/dev/null"), width, height);
  return decoded;
}

DecodedPng DecodedByPillow(const std::string& path) {
  DecodedPng decoded;
  // The mode and size on the first line, then the pixels as RGBA.
  const std::string out = Output(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "sys.stdout.buffer.write(b'%s %d %d\\n' % (im.mode.encode(), im.width, im.height)); "
      "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\" '" +
      path + "' 2>/dev/null");
  const std::size_t line = out.find('\n');
  if (line == std::string::npos) return decoded;
  char mode[16] = {};
  int width = 0;
  int height = 0;
  if (std::sscanf(out.substr(0, line).c_str(), "%15s %d %d", mode, &width, &height) != 3) return decoded;
  decoded.hasAlpha = std::string(mode) == "RGBA";
  decoded.pixels = FromRgba(out.substr(line + 1), width, height);
  return decoded;
}

std::string InChild(const std::function<void(std::string& out)>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string out;
    try {
      body(out);
    } catch (const std::exception& e) {
      out = std::string("unexpected failure: ") + e.what();
    }
    std::size_t written = 0;
    while (written < out.size()) {
      const ssize_t n = write(fds[1], out.data() + written, out.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not end normally: " << status;
  return out;
}

}  // namespace vitrine::testing
