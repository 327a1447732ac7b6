// grab_route_bench ROUNDS WIDTH HEIGHT...: the ways a process that grabs
// once can have the X server's pixels of a WIDTH x HEIGHT drawable in its
// memory, in interleaved rounds on DISPLAY, each size in turn:
//   memfd     a fresh memory file, attached (MIT-SHM 1.2), the server's
//             GetImage written into it, then detached and unmapped
//   sysv      the same with a fresh System V segment
//   reused    GetImage into a segment attached before the rounds (what a
//             process that grabs again has)
//   plain     a plain GetImage; the reply is the memory the picture keeps
// each followed by the alpha bytes set, as a picture needs them. Every
// route's pixels are checked against the picture drawn; prints one line per
// size: "WIDTHxHEIGHT memfd_ms M sysv_ms S reused_ms R plain_ms P" (medians).
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/ScreenshotPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Sets every alpha byte, as the grab does to pixels without alpha.
void Finish(std::uint32_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
}

struct Drawable {
  xcb_connection_t* c;
  xcb_pixmap_t pixmap;
  int width, height;
  vitrine::Bitmap32 picture;

  std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

  bool Same(const std::uint32_t* pixels) const {
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* want = picture.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] !=
            (want[x] | 0xFF000000u))
          return false;
      }
    }
    return true;
  }
};

Drawable Make(xcb_connection_t* c, xcb_screen_t* screen, int width, int height) {
  Drawable d{c, xcb_generate_id(c), width, height, vitrine::bench::ScreenshotPicture(width, height)};
  xcb_create_pixmap(c, 24, d.pixmap, screen->root, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, d.pixmap, 0, nullptr);
  const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
  const int rowsPerBand = std::max(1, static_cast<int>(maxBytes / (static_cast<std::uint32_t>(width) * 4)));
  for (int y = 0; y < height; y += rowsPerBand) {
    const int rows = std::min(rowsPerBand, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.pixmap, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 24,
                  static_cast<std::uint32_t>(width * rows * 4),
                  reinterpret_cast<const std::uint8_t*>(d.picture.ScanLine(y)));
  }
  xcb_free_gc(c, gc);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return d;
}

// GetImage into the segment, in bands of about 1 MB all asked at once, as
// the grab does; false when the server failed.
bool ShmRead(const Drawable& d, xcb_shm_seg_t segment) {
  const std::size_t stride = static_cast<std::size_t>(d.width) * 4;
  const int rowsPerBand = std::max(1, static_cast<int>((std::size_t{1} << 20) / stride));
  std::vector<xcb_shm_get_image_cookie_t> cookies;
  for (int y = 0; y < d.height; y += rowsPerBand) {
    cookies.push_back(xcb_shm_get_image(
        d.c, d.pixmap, 0, static_cast<std::int16_t>(y), static_cast<std::uint16_t>(d.width),
        static_cast<std::uint16_t>(std::min(rowsPerBand, d.height - y)), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment,
        static_cast<std::uint32_t>(static_cast<std::size_t>(y) * stride)));
  }
  bool ok = true;
  for (const auto cookie : cookies) {
    auto* reply = xcb_shm_get_image_reply(d.c, cookie, nullptr);
    ok = ok && reply != nullptr;
    std::free(reply);
  }
  return ok;
}

bool Memfd(const Drawable& d, double& ms) {
  const auto start = Clock::now();
  const std::size_t bytes = d.Count() * 4;
  const int fd = memfd_create("bench-pixels", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return false;
  const xcb_shm_seg_t segment = xcb_generate_id(d.c);
  xcb_generic_error_t* error = xcb_request_check(d.c, xcb_shm_attach_fd_checked(d.c, segment, fd, 0));
  bool ok = error == nullptr && ShmRead(d, segment);
  std::free(error);
  auto* pixels = static_cast<std::uint32_t*>(data);
  Finish(pixels, bytes / 4);
  ms = Since(start);
  ok = ok && d.Same(pixels);
  xcb_shm_detach(d.c, segment);
  xcb_flush(d.c);
  munmap(data, bytes);
  return ok;
}

bool SysV(const Drawable& d, double& ms) {
  const auto start = Clock::now();
  const std::size_t bytes = d.Count() * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* data = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(d.c);
  xcb_generic_error_t* error =
      xcb_request_check(d.c, xcb_shm_attach_checked(d.c, segment, static_cast<std::uint32_t>(id), 0));
  shmctl(id, IPC_RMID, nullptr);
  bool ok = error == nullptr && ShmRead(d, segment);
  std::free(error);
  auto* pixels = static_cast<std::uint32_t*>(data);
  Finish(pixels, bytes / 4);
  ms = Since(start);
  ok = ok && d.Same(pixels);
  xcb_shm_detach(d.c, segment);
  xcb_flush(d.c);
  shmdt(data);
  return ok;
}

bool Plain(const Drawable& d, double& ms) {
  const auto start = Clock::now();
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(d.c,
                          xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.pixmap, 0, 0,
                                        static_cast<std::uint16_t>(d.width), static_cast<std::uint16_t>(d.height), ~0u),
                          nullptr);
  if (reply == nullptr) return false;
  auto* pixels = reinterpret_cast<std::uint32_t*>(xcb_get_image_data(reply));
  const bool whole = static_cast<std::size_t>(xcb_get_image_data_length(reply)) == d.Count() * 4;
  if (whole) Finish(pixels, d.Count());
  ms = Since(start);
  const bool ok = whole && d.Same(pixels);
  std::free(reply);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: grab_route_bench ROUNDS WIDTH HEIGHT [WIDTH HEIGHT]...\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  for (int a = 2; a + 1 < argc; a += 2) {
    const Drawable d = Make(c, screen, std::atoi(argv[a]), std::atoi(argv[a + 1]));
    const std::size_t bytes = d.Count() * 4;
    // The reused segment, attached once before the rounds.
    const int fd = memfd_create("bench-reused", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return 1;
    auto* reused = static_cast<std::uint32_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    if (xcb_generic_error_t* e = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 0))) {
      std::free(e);
      std::fprintf(stderr, "grab_route_bench: the server took no memory file\n");
      return 1;
    }
    const std::function<bool(double&)> routes[] = {
        [&](double& ms) { return Memfd(d, ms); },
        [&](double& ms) { return SysV(d, ms); },
        [&](double& ms) {
          const auto start = Clock::now();
          if (!ShmRead(d, segment)) return false;
          Finish(reused, bytes / 4);
          ms = Since(start);
          return d.Same(reused);
        },
        [&](double& ms) { return Plain(d, ms); },
    };
    const char* names[] = {"memfd", "sysv", "reused", "plain"};
    std::vector<double> times[4];
    // After one unmeasured warm-up round; each route checks its pixels
    // outside its time.
    for (int r = 0; r <= rounds; ++r) {
      for (int k = 0; k < 4; ++k) {
        const int route = (k + r) % 4;  // each route in each place in turn
        double ms = 0;
        const bool ok = routes[route](ms);
        if (!ok) {
          std::fprintf(stderr, "grab_route_bench: %s gave the wrong pixels at %dx%d\n", names[route], d.width,
                       d.height);
          return 1;
        }
        if (r > 0) times[route].push_back(ms);
      }
    }
    std::printf("%dx%d", d.width, d.height);
    for (int k = 0; k < 4; ++k) std::printf(" %s_ms %.3f", names[k], Median(times[k]));
    std::printf("\n");
    xcb_shm_detach(c, segment);
    munmap(reused, bytes);
    xcb_free_pixmap(c, d.pixmap);
  }
  xcb_disconnect(c);
  return 0;
}
