// Grab of a screen-sized window, beside the floor of one shared-memory
// GetImage of the same window and beside xwd, in one run. Also the price of
// keeping the windows redirected: what drawing into a window costs with and
// without our redirection.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "grab/ClientAreaGrab.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowPictures.h"

extern char** environ;

namespace vitrine {
namespace {

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

class BitmapTarget final : public GrabTarget {
 public:
  void Clear() override { bitmap.Clear(); }
  void SetWidth(int width) override { bitmap.SetWidth(width); }
  void SetHeight(int height) override { bitmap.SetSizeForOverwrite(bitmap.Width(), height); }  // as the view does
  int Width() const override { return bitmap.Width(); }
  int Height() const override { return bitmap.Height(); }
  Bitmap32& Surface() override { return bitmap; }
  void Changed() override {}
  Bitmap32 bitmap;
};

class NoNotice final : public ZeroSizeNotice {
 public:
  void Show() override { throw std::runtime_error("the grab found a zero size"); }
  void Hide() override {}
};

// The desktop of the benchmark: two screen-sized override-redirect windows
// at +0+0, the second covering the first, both drawn by their client (this
// connection) after the grab's connection has redirected them.
struct Desktop {
  Desktop() {
    grabConnection = XcbConnection::Open();
    if (!grabConnection) throw std::runtime_error("no X server on DISPLAY");
    pictures = std::make_unique<XcbWindowPictures>(*grabConnection, XcbWindowPictures::Options{});

    c = xcb_connect(nullptr, nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    width = screen->width_in_pixels;
    height = screen->height_in_pixels;
    source = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, source, screen->root, width, height);
    gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, source, 0, nullptr);
    FillPattern();
    covered = Window();
    shown = Window();
    Sync(c);
  }
  ~Desktop() { xcb_disconnect(c); }

  void FillPattern() {
    std::vector<std::uint32_t> row(width);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, source, gc, width, 1, 0, static_cast<std::int16_t>(y), 0,
                    screen->root_depth, width * 4, reinterpret_cast<const std::uint8_t*>(row.data()));
    }
  }

  xcb_window_t Window() {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {source, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    Draw(w);
    return w;
  }

  // A client's full repaint; the second round trip also waits for the work
  // the server does once idle (copying redirected content to the screen).
  void Draw(xcb_window_t w) {
    xcb_copy_area(c, source, w, gc, 0, 0, 0, 0, width, height);
    Sync(c);
    Sync(c);
  }

  std::unique_ptr<XcbConnection> grabConnection;
  std::unique_ptr<XcbWindowPictures> pictures;
  xcb_connection_t* c;
  xcb_screen_t* screen;
  std::uint16_t width;
  std::uint16_t height;
  xcb_pixmap_t source;
  xcb_gcontext_t gc;
  xcb_window_t covered;
  xcb_window_t shown;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

void Grab(benchmark::State& state, bool coveredWindow) {
  Desktop& d = TheDesktop();
  const xcb_window_t window = coveredWindow ? d.covered : d.shown;
  BitmapTarget view;
  NoNotice notice;
  for (auto _ : state) {
    GrabToView(view, window, *d.pictures, notice);
    benchmark::DoNotOptimize(view.bitmap.Bits());
  }
  state.counters["width"] = view.Width();
  state.counters["height"] = view.Height();
}

void BM_GrabToView_Shown(benchmark::State& state) { Grab(state, false); }
void BM_GrabToView_Covered(benchmark::State& state) { Grab(state, true); }

// Only the copy into a bitmap already of the right size.
void BM_StretchBlt_Shown(benchmark::State& state) {
  Desktop& d = TheDesktop();
  Bitmap32 bitmap(d.width, d.height);
  for (auto _ : state) {
    WindowDC dc = d.pictures->GetDC(d.shown);
    d.pictures->StretchBlt(bitmap, 0, 0, d.width, d.height, dc, 0, 0, d.width, d.height, SRCCOPY);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

// The same grab read as the screen shows it (no Composite pixmap).
void BM_GrabToView_ShownScreenRead(benchmark::State& state) {
  Desktop& d = TheDesktop();
  auto connection = XcbConnection::Open();
  XcbWindowPictures pictures(*connection, XcbWindowPictures::Options{.composite = false});
  BitmapTarget view;
  NoNotice notice;
  for (auto _ : state) GrabToView(view, d.shown, pictures, notice);
}

// The floor: one shared-memory GetImage of the whole window into one
// segment, nothing else.
void BM_RawShmGetImage(benchmark::State& state) {
  Desktop& d = TheDesktop();
  xcb_connection_t* c = d.c;
  const std::size_t bytes = std::size_t{d.width} * d.height * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory = shmat(id, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_shm_attach(c, segment, static_cast<std::uint32_t>(id), 0);
  Sync(c);
  shmctl(id, IPC_RMID, nullptr);
  for (auto _ : state) {
    std::free(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, d.shown, 0, 0, d.width, d.height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr));
    benchmark::DoNotOptimize(memory);
  }
  xcb_shm_detach(c, segment);
  Sync(c);
  shmdt(memory);
}

// The peer tool, on the same window.
void BM_Xwd(benchmark::State& state) {
  Desktop& d = TheDesktop();
  const std::string id = std::to_string(d.shown);
  char tmpl[] = "/tmp/vitrine-xwd-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  std::string args[] = {"xwd", "-id", id, "-silent", "-out", tmpl};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "xwd", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("xwd is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("xwd failed");
      break;
    }
  }
  std::remove(tmpl);
}

// What keeping the windows redirected costs every client: a full repaint of
// the screen-sized window, with our redirection and without.
void BM_Repaint_Redirected(benchmark::State& state) {
  Desktop& d = TheDesktop();
  for (auto _ : state) d.Draw(d.shown);
}

void BM_Repaint_NotRedirected(benchmark::State& state) {
  Desktop& d = TheDesktop();
  d.pictures.reset();  // gives the redirection back; the other benchmarks ran before
  Sync(d.c);
  for (auto _ : state) d.Draw(d.shown);
  d.pictures = std::make_unique<XcbWindowPictures>(*d.grabConnection, XcbWindowPictures::Options{});
}

// Taking the redirection of the existing windows, once at start.
void BM_RedirectAtStart(benchmark::State& state) {
  Desktop& d = TheDesktop();
  d.pictures.reset();
  for (auto _ : state) {
    auto pictures = std::make_unique<XcbWindowPictures>(*d.grabConnection, XcbWindowPictures::Options{});
    state.PauseTiming();
    pictures.reset();  // giving it back is not part of the price
    state.ResumeTiming();
  }
  d.pictures = std::make_unique<XcbWindowPictures>(*d.grabConnection, XcbWindowPictures::Options{});
}

BENCHMARK(BM_RawShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabToView_Shown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabToView_Covered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_Shown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabToView_ShownScreenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xwd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint_Redirected)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint_NotRedirected)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedirectAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vitrine

BENCHMARK_MAIN();
