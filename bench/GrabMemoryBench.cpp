// grab_memory_bench view|image WIDTH HEIGHT: the peak memory of one grab of
// a WIDTH x HEIGHT window on DISPLAY, beside the floor: the picture itself
// (view: the whole window into the view's bitmap) or the preview's picture
// (image: the window scaled into a 400 x 300 image). Checks every pixel
// against the window's pattern, so a grab that reads nothing cannot look
// thrifty. The server writes the picture into memory shared with it, which
// may be resident in its process only; so the grab's peak is this
// process's peak growth plus the server's beyond its state before the grab,
// less the shared pages both map (counted once). Prints "peak_extra_kb N
// floor_kb N ratio R", then what the X server held: "server_before_kb N
// server_window_kb N server_peak_kb N server_shared_kb N" (resident memory
// before the window existed, once it was drawn, its peak during the grab,
// and the memory it shares with us), or "server unknown" when the server is
// not a process of this machine, or one whose peak cannot be reset (the
// peak is then this process's alone).
#include <sys/resource.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <fstream>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "grab/ClientAreaGrab.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowPictures.h"

namespace vitrine {
namespace {

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A field of /proc/PID/status, in kB; -1 when it cannot be read.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  long value = -1;
  while (status >> name) {
    if (name == field + ":") {
      status >> value;
      return value;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

// Starts `pid`'s peak resident memory afresh from what it holds now.
bool ResetPeak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The X server's process, from the other end of the connection's socket.
pid_t ServerPid(xcb_connection_t* c) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
  return peer.pid;
}

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

class BitmapTarget final : public GrabTarget {
 public:
  BitmapTarget() = default;
  BitmapTarget(int fixedWidth, int fixedHeight) : fixedWidth_(fixedWidth), fixedHeight_(fixedHeight) {}
  void Clear() override { bitmap.Clear(); }
  void SetWidth(int width) override { bitmap.SetWidth(fixedWidth_ > 0 ? fixedWidth_ : width); }
  void SetHeight(int height) override {
    bitmap.SetSizeForOverwrite(bitmap.Width(), fixedHeight_ > 0 ? fixedHeight_ : height);
  }
  int Width() const override { return bitmap.Width(); }
  int Height() const override { return bitmap.Height(); }
  Bitmap32& Surface() override { return bitmap; }
  void Changed() override {}
  Bitmap32 bitmap;

 private:
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
};

class NoNotice final : public ZeroSizeNotice {
 public:
  void Show() override { throw std::runtime_error("the grab found a zero size"); }
  void Hide() override {}
};

// The window's background: a tile of kTile x kTile distinct pixels, repeated
// from the window's origin.
constexpr int kTile = 64;
std::uint32_t TilePixel(int x, int y) {
  const auto tx = static_cast<std::uint32_t>(x % kTile);
  const auto ty = static_cast<std::uint32_t>(y % kTile);
  return 0xFF000000u | ((tx * 2654435761u ^ ty * 40503u) & 0xFFFFFFu);
}

}  // namespace
}  // namespace vitrine

int main(int argc, char** argv) {
  using namespace vitrine;
  if (argc != 4 || (std::strcmp(argv[1], "view") != 0 && std::strcmp(argv[1], "image") != 0)) {
    std::fprintf(stderr, "usage: grab_memory_bench view|image WIDTH HEIGHT\n");
    return 2;
  }
  const bool view = std::strcmp(argv[1], "view") == 0;
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);

  auto connection = XcbConnection::Open();
  if (!connection || connection->DefaultScreen()->root_depth != 24) {
    std::fprintf(stderr, "grab_memory_bench: needs an X server of depth 24 on DISPLAY\n");
    return 1;
  }
  // Before the window exists, as the program is: the window is redirected.
  XcbWindowPictures pictures(*connection, XcbWindowPictures::Options{});
  const pid_t server = ServerPid(connection->get());
  const long serverBefore = server > 0 ? StatusKb(server, "VmRSS") : -1;

  // The window's own client, on a connection of its own.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_pixmap_t tile = xcb_generate_id(c);
  xcb_create_pixmap(c, 24, tile, screen->root, kTile, kTile);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, tile, 0, nullptr);
  std::vector<std::uint32_t> tilePixels;
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) tilePixels.push_back(TilePixel(x, y));
  }
  xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, tile, gc, kTile, kTile, 0, 0, 0, 24, kTile * kTile * 4,
                reinterpret_cast<const std::uint8_t*>(tilePixels.data()));
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {tile, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, window);
  // The server paints the background once the window is mapped; a second
  // round trip also waits for what it does once idle.
  Sync(c);
  Sync(c);

  const long serverWindow = server > 0 && ResetPeak(server) ? StatusKb(server, "VmRSS") : -1;
  BitmapTarget target = view ? BitmapTarget() : BitmapTarget(400, 300);
  NoNotice notice;
  const long before = PeakRssKb();
  BitmapTarget mainView;
  if (view) {
    GrabToView(target, window, pictures, notice);
  } else {
    GrabToImage(target, window, pictures, notice, mainView);
  }
  const long ownExtra = PeakRssKb() - before;
  // Its peak since just before the grab.
  const long serverPeak = server > 0 ? StatusKb(server, "VmHWM") : -1;
  const long serverShared = server > 0 ? StatusKb(server, "RssShmem") : -1;
  const long ownShared = StatusKb(getpid(), "RssShmem");
  long peakExtra = ownExtra;
  if (serverPeak >= 0 && serverWindow >= 0 && serverShared >= 0 && ownShared >= 0) {
    peakExtra += serverPeak - serverWindow - std::min(ownShared, serverShared);
  }

  const Bitmap32& picture = target.bitmap;
  const int expectWidth = view ? width : 400;
  const int expectHeight = view ? height : 300;
  if (picture.Width() != expectWidth || picture.Height() != expectHeight) {
    std::fprintf(stderr, "grab_memory_bench: picture %dx%d, expected %dx%d\n", picture.Width(), picture.Height(),
                 expectWidth, expectHeight);
    return 1;
  }
  long long wrong = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    // The source pixel under each destination pixel's centre.
    const int sy = view ? y : static_cast<int>((2LL * y + 1) * height / (2LL * expectHeight));
    for (int x = 0; x < picture.Width(); ++x) {
      const int sx = view ? x : static_cast<int>((2LL * x + 1) * width / (2LL * expectWidth));
      if (picture.Pixel(x, y) != TilePixel(sx, sy)) ++wrong;
    }
  }
  if (wrong != 0) {
    std::fprintf(stderr, "grab_memory_bench: %lld pixels differ from the window's pattern\n", wrong);
    return 1;
  }
  const long floorKb = static_cast<long>(picture.PixelCount() * 4 / 1024);
  std::printf("peak_extra_kb %ld floor_kb %ld ratio %.3f\n", peakExtra, floorKb,
              static_cast<double>(peakExtra) / static_cast<double>(floorKb));
  if (serverBefore >= 0 && serverWindow >= 0 && serverPeak >= 0 && serverShared >= 0) {
    std::printf("server_before_kb %ld server_window_kb %ld server_peak_kb %ld server_shared_kb %ld\n", serverBefore,
                serverWindow, serverPeak, serverShared);
  } else {
    std::printf("server unknown\n");
  }
  xcb_disconnect(c);
  return 0;
}
