// Grab of a screen-sized window, beside the floor of one shared-memory
// GetImage of the same window into one segment, in one run. Also the price
// of keeping the windows redirected: what drawing into a window costs with
// and without our redirection.
//
// Every benchmark checks what it produced (the grabbed pixels against the
// window's pattern) and fails with an error when it is wrong, so that a
// broken fast path cannot pass for a fast one.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/CheckedRun.h"
#include "grab/ClientAreaGrab.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowPictures.h"

namespace vitrine {
namespace {

using bench::Fail;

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

// The pixel at (x, y) of the window drawn with `seed`, as a grab gives it:
// a depth-24 colour with an opaque alpha. No two rows or windows alike.
std::uint32_t PatternPixel(int x, int y, std::uint32_t seed) {
  const std::uint32_t rgb =
      (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^ seed * 0x9E3779B9u) &
      0x00FFFFFFu;
  return 0xFF000000u | rgb;
}

// Empty when `rows` (`stride` pixels apart, alpha masked by `mask`) hold
// the window's pattern, else where they first differ.
std::string PatternMismatch(const std::uint32_t* rows, std::size_t stride, int width, int height, std::uint32_t seed,
                            std::uint32_t mask = 0xFFFFFFFFu) {
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = rows + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      if ((row[x] & mask) != (PatternPixel(x, y, seed) & mask)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not the window's";
      }
    }
  }
  return {};
}

// Fails the benchmark unless `bitmap` is the whole window drawn with `seed`.
void CheckPicture(benchmark::State& state, const Bitmap32& bitmap, int width, int height, std::uint32_t seed) {
  if (bitmap.Width() != width || bitmap.Height() != height) {
    Fail(state, "the grab gave a picture of the wrong size");
    return;
  }
  const std::string wrong = PatternMismatch(bitmap.Bits(), static_cast<std::size_t>(width), width, height, seed);
  if (!wrong.empty()) Fail(state, "the grab is wrong: " + wrong);
}

constexpr std::uint32_t kCoveredSeed = 1;
constexpr std::uint32_t kShownSeed = 2;

// The desktop of the benchmark: two screen-sized override-redirect windows
// at +0+0 with different patterns, the second covering the first, both
// drawn by their client (this connection) after the grab's connection has
// redirected them.
struct Desktop {
  Desktop() {
    grabConnection = XcbConnection::Open();
    if (!grabConnection) throw std::runtime_error("no X server on DISPLAY");
    pictures = std::make_unique<XcbWindowPictures>(*grabConnection, XcbWindowPictures::Options{});

    c = xcb_connect(nullptr, nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24) throw std::runtime_error("needs a depth-24 screen");
    width = screen->width_in_pixels;
    height = screen->height_in_pixels;
    gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    covered = Window(coveredSource = Pattern(kCoveredSeed));
    shown = Window(shownSource = Pattern(kShownSeed));
    Sync(c);
  }
  ~Desktop() { xcb_disconnect(c); }

  // The windows kept off the screen again, and the covered one drawn by its
  // program where that showed it, as a program does: a grab would
  // otherwise wait for that drawing.
  void Redirect() {
    pictures = std::make_unique<XcbWindowPictures>(*grabConnection, XcbWindowPictures::Options{});
    Draw(covered, coveredSource);
  }

  xcb_pixmap_t Pattern(std::uint32_t seed) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, width, height);
    std::vector<std::uint32_t> row(width);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = PatternPixel(x, y, seed);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, 1, 0, static_cast<std::int16_t>(y), 0,
                    screen->root_depth, width * 4u, reinterpret_cast<const std::uint8_t*>(row.data()));
    }
    return pixmap;
  }

  xcb_window_t Window(xcb_pixmap_t source) {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {source, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    Draw(w, source);
    return w;
  }

  // A client's full repaint; the second round trip also waits for the work
  // the server does once idle (copying redirected content to the screen).
  void Draw(xcb_window_t w, xcb_pixmap_t source) {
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
  xcb_gcontext_t gc;
  xcb_pixmap_t coveredSource;
  xcb_pixmap_t shownSource;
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
  CheckPicture(state, view.bitmap, d.width, d.height, coveredWindow ? kCoveredSeed : kShownSeed);
}

void BM_GrabToView_Shown(benchmark::State& state) { Grab(state, false); }
void BM_GrabToView_Covered(benchmark::State& state) { Grab(state, true); }

// Only the copy into a bitmap already of the right size.
void BM_StretchBlt_Shown(benchmark::State& state) {
  Desktop& d = TheDesktop();
  Bitmap32 bitmap(d.width, d.height);
  for (auto _ : state) {
    WindowDC dc = d.pictures->GetDC(d.shown);
    if (!d.pictures->StretchBlt(bitmap, 0, 0, d.width, d.height, dc, 0, 0, d.width, d.height, SRCCOPY)) {
      Fail(state, "the copy failed");
      return;
    }
    benchmark::DoNotOptimize(bitmap.Bits());
  }
  CheckPicture(state, bitmap, d.width, d.height, kShownSeed);
}

// The same grab read as the screen shows it (no Composite pixmap).
void BM_GrabToView_ShownScreenRead(benchmark::State& state) {
  Desktop& d = TheDesktop();
  auto connection = XcbConnection::Open();
  XcbWindowPictures pictures(*connection, XcbWindowPictures::Options{.composite = false});
  BitmapTarget view;
  NoNotice notice;
  for (auto _ : state) GrabToView(view, d.shown, pictures, notice);
  CheckPicture(state, view.bitmap, d.width, d.height, kShownSeed);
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
    auto* reply = xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, d.shown, 0, 0, d.width, d.height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0), nullptr);
    const bool read = reply != nullptr;
    std::free(reply);
    if (!read) {
      Fail(state, "GetImage failed");
      break;
    }
    benchmark::DoNotOptimize(memory);
  }
  // Depth 24 in 32-bit pixels: the top byte is padding.
  const std::string wrong =
      PatternMismatch(static_cast<const std::uint32_t*>(memory), d.width, d.width, d.height, kShownSeed, 0x00FFFFFFu);
  if (!wrong.empty()) Fail(state, "GetImage is wrong: " + wrong);
  xcb_shm_detach(c, segment);
  Sync(c);
  shmdt(memory);
}

// What keeping the windows redirected costs every client: a full repaint of
// the screen-sized window, with our redirection and without.
// Fails the benchmark unless the shown window holds its pattern.
void CheckShownWindow(benchmark::State& state, XcbWindowPictures& pictures) {
  Desktop& d = TheDesktop();
  BitmapTarget view;
  NoNotice notice;
  GrabToView(view, d.shown, pictures, notice);
  CheckPicture(state, view.bitmap, d.width, d.height, kShownSeed);
}

void BM_Repaint_Redirected(benchmark::State& state) {
  Desktop& d = TheDesktop();
  for (auto _ : state) d.Draw(d.shown, d.shownSource);
  CheckShownWindow(state, *d.pictures);
}

void BM_Repaint_NotRedirected(benchmark::State& state) {
  Desktop& d = TheDesktop();
  d.pictures.reset();  // gives the redirection back; the other benchmarks ran before
  Sync(d.c);
  for (auto _ : state) d.Draw(d.shown, d.shownSource);
  // Read as the screen shows it, which keeps the windows unredirected.
  auto connection = XcbConnection::Open();
  XcbWindowPictures screen(*connection, XcbWindowPictures::Options{.composite = false});
  CheckShownWindow(state, screen);
  d.Redirect();
}

// Taking the redirection of the existing windows, once at start.
void BM_RedirectAtStart(benchmark::State& state) {
  Desktop& d = TheDesktop();
  d.pictures.reset();
  for (auto _ : state) {
    auto pictures = std::make_unique<XcbWindowPictures>(*d.grabConnection, XcbWindowPictures::Options{});
    state.PauseTiming();
    const bool redirected = pictures->CompositeInUse();
    pictures.reset();  // giving it back is not part of the price
    state.ResumeTiming();
    if (!redirected) {
      Fail(state, "the server refused the redirection");
      break;
    }
  }
  d.Redirect();
}

BENCHMARK(BM_RawShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabToView_Shown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabToView_Covered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_Shown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrabToView_ShownScreenRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint_Redirected)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Repaint_NotRedirected)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedirectAtStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vitrine

int main(int argc, char** argv) { return vitrine::bench::RunCheckedBenchmarks(argc, argv); }
