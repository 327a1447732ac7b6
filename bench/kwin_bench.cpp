// kwin_bench WINDOWS RUNS: in a KWin Wayland session (scripts/with-kwin,
// which grants this program KWin's window pictures), makes WINDOWS small
// Xwayland windows and one of the whole screen's size with a known picture,
// then times, run by run in turn on the same windows:
//   - KWin's window list (the script over the session bus) against the X11
//     path's tree rebuild (the hierarchy and the walk, as the main window
//     does it) on Xwayland, and the KWin desktop's tree rebuild (the X11
//     hierarchy joined to KWin's list, as the main window does it on this
//     session) against the same;
//   - KWin's picture of the big window (ScreenShot2 into a pipe) against the
//     X11 path's copy of the same window (Composite, shared memory).
// Every list is checked for every window, every picture for every pixel.
// Prints medians and the ratios of KWin's to the X11 path's; exits non-zero
// when a result was wrong, never for a time.

#include <poll.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ScreenshotPicture.h"
#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/kwin/KWinDesktop.h"
#include "platform/kwin/KWinSession.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "platform/x11/XcbWindowPictures.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
  std::free(reply);
  return atom;
}

std::size_t ClientListLength(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
  const std::size_t n = reply != nullptr ? static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4 : 0;
  std::free(reply);
  return n;
}

void Draw(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, const vitrine::Bitmap32& picture) {
  const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
  const int rowsPerBand = std::max(1, static_cast<int>(maxBytes / (static_cast<std::uint32_t>(picture.Width()) * 4)));
  for (int y = 0; y < picture.Height(); y += rowsPerBand) {
    const int rows = std::min(rowsPerBand, picture.Height() - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(picture.Width()),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 24,
                  static_cast<std::uint32_t>(picture.Width() * rows * 4),
                  reinterpret_cast<const std::uint8_t*>(picture.ScanLine(y)));
  }
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Whether `got` is `want` in every pixel's colour (the fourth byte aside:
// the X11 path gives 255 for a window without alpha, as KWin does).
bool SamePicture(const vitrine::Bitmap32& got, const vitrine::Bitmap32& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height()) return false;
  for (std::size_t i = 0; i < want.PixelCount(); ++i) {
    if (((got.Bits()[i] ^ want.Bits()[i]) & 0xFFFFFF) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int windows = argc > 1 ? std::atoi(argv[1]) : 50;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "kwin_bench: no Xwayland on DISPLAY\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int width = screen->width_in_pixels;
  const int height = screen->height_in_pixels;
  const xcb_atom_t clientList = Intern(c, "_NET_CLIENT_LIST");
  const std::uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &rootMask);

  auto make = [&](int w, int h, const std::string& title) {
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->black_pixel};
    xcb_create_window(c, 24, window, screen->root, 0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(c, window);
    return window;
  };
  for (int i = 0; i < windows; ++i) make(120, 80, "bench " + std::to_string(i));
  const vitrine::Bitmap32 picture = vitrine::bench::ScreenshotPicture(width, height);
  const xcb_window_t big = make(width, height, "bench picture");
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, big, 0, nullptr);
  xcb_flush(c);

  // Managed, every one: KWin has put it in the root's client list.
  const auto bound = Clock::now() + std::chrono::seconds(60);
  while (ClientListLength(c, screen->root, clientList) < static_cast<std::size_t>(windows + 1)) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (Clock::now() > bound || xcb_connection_has_error(c) != 0 || poll(&fd, 1, 60000) <= 0) {
      std::fprintf(stderr, "kwin_bench: KWin managed %zu of %d windows\n",
                   ClientListLength(c, screen->root, clientList), windows + 1);
      return 1;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
  }
  Draw(c, big, gc, picture);

  auto session = vitrine::kwin::KWinSession::Connect();
  auto x11 = vitrine::XcbConnection::Open();
  if (!session || !x11) {
    std::fprintf(stderr, "kwin_bench: no session bus or no X11 connection\n");
    return 1;
  }
  vitrine::XcbWindowPictures pictures(*x11, vitrine::XcbWindowPictures::Options{});
  std::unique_ptr<vitrine::Desktop> xwayland = vitrine::OpenX11Desktop(nullptr, nullptr, false).desktop;
  const std::unique_ptr<vitrine::Desktop> joined =
      xwayland ? vitrine::kwin::OpenKWinDesktop(xwayland).desktop : std::unique_ptr<vitrine::Desktop>();
  if (!joined) {
    std::fprintf(stderr, "kwin_bench: no KWin desktop\n");
    return 1;
  }
  std::string bigId;
  for (const auto& window : session->ListWindows(std::chrono::seconds(10)).Windows) {
    if (window.Caption == "bench picture") bigId = window.InternalId;
  }
  // Xwayland hands KWin what was drawn a frame or more later, and no X11
  // event says when: the set-up (not a timed run) waits, bounded, for
  // KWin's picture to show it. Every timed run is then checked in full.
  vitrine::Bitmap32 kwinPicture;
  for (;;) {
    const vitrine::kwin::KWinCapture first = session->CaptureWindow(bigId, kwinPicture, std::chrono::seconds(10));
    if (first && SamePicture(kwinPicture, picture)) break;
    if (!first || Clock::now() > bound) {
      std::fprintf(stderr, "kwin_bench: KWin never showed the big window's picture: %s (%dx%d)\n",
                   first.Message.c_str(), kwinPicture.Width(), kwinPicture.Height());
      return 1;
    }
  }
  std::vector<double> kwinList, x11List, joinedList, kwinGrab, x11Grab;
  // The titled windows of a tree of the bench's.
  const auto benchRows = [](const vitrine::TreeNodes& tree) {
    std::size_t titled = 0;
    for (vitrine::TreeNodes::NodeId id = 0; static_cast<std::size_t>(id) < tree.Count(); ++id) {
      if (tree.Caption(id).rfind("bench ", 0) == 0) ++titled;
    }
    return titled;
  };
  vitrine::Bitmap32 x11Picture(width, height);
  for (int run = 0; run <= runs; ++run) {
    // Run 0 warms every path up and is not counted.
    auto start = Clock::now();
    const vitrine::kwin::KWinWindowList list = session->ListWindows(std::chrono::seconds(10));
    const double listMs = Ms(Clock::now() - start);
    std::size_t titled = 0;
    for (const auto& window : list.Windows) {
      if (window.Caption.rfind("bench ", 0) == 0) ++titled;
      if (window.Caption == "bench picture") bigId = window.InternalId;
    }
    if (!list || titled != static_cast<std::size_t>(windows + 1)) {
      std::fprintf(stderr, "kwin_bench: KWin listed %zu of %d windows: %s\n", titled, windows + 1,
                   list.Message.c_str());
      return 1;
    }

    start = Clock::now();
    vitrine::TreeNodes tree;
    auto hierarchy = vitrine::CaptureWindowHierarchy(*x11, 0);
    vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*hierarchy).BuildWindowTree(0, vitrine::TreeOptions{}), tree);
    const double walkMs = Ms(Clock::now() - start);
    titled = benchRows(tree);
    if (titled != static_cast<std::size_t>(windows + 1)) {
      std::fprintf(stderr, "kwin_bench: the X11 tree has %zu of %d windows\n", titled, windows + 1);
      return 1;
    }

    start = Clock::now();
    vitrine::TreeNodes joinedTree;
    auto joinedHierarchy = joined->Windows().CaptureHierarchy(0);
    vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*joinedHierarchy).BuildWindowTree(0, vitrine::TreeOptions{}),
                            joinedTree);
    const double joinedMs = Ms(Clock::now() - start);
    titled = benchRows(joinedTree);
    // Every X row, and any native window of the session besides.
    if (titled != static_cast<std::size_t>(windows + 1) || joinedTree.Count() < tree.Count()) {
      std::fprintf(stderr, "kwin_bench: the KWin desktop's tree has %zu of %d windows, %zu rows of %zu\n", titled,
                   windows + 1, joinedTree.Count(), tree.Count());
      return 1;
    }

    start = Clock::now();
    const vitrine::kwin::KWinCapture capture = session->CaptureWindow(bigId, kwinPicture, std::chrono::seconds(10));
    const double kwinGrabMs = Ms(Clock::now() - start);
    if (!capture || !SamePicture(kwinPicture, picture)) {
      std::fprintf(stderr, "kwin_bench: KWin's picture is wrong: %s\n", capture.Message.c_str());
      return 1;
    }

    start = Clock::now();
    vitrine::WindowDC dc = pictures.GetDC(big);
    const bool copied = pictures.StretchBlt(x11Picture, 0, 0, width, height, dc, 0, 0, width, height, vitrine::SRCCOPY);
    dc.Release();
    const double x11GrabMs = Ms(Clock::now() - start);
    if (!copied || !SamePicture(x11Picture, picture)) {
      std::fprintf(stderr, "kwin_bench: the X11 path's picture is wrong\n");
      return 1;
    }
    if (run == 0) continue;
    kwinList.push_back(listMs);
    x11List.push_back(walkMs);
    joinedList.push_back(joinedMs);
    kwinGrab.push_back(kwinGrabMs);
    x11Grab.push_back(x11GrabMs);
  }
  const double a = Median(kwinList), b = Median(x11List), g = Median(kwinGrab), h = Median(x11Grab);
  std::printf("== %d + 1 Xwayland windows in KWin (medians of %d runs in turn)\n", windows, runs);
  std::printf("  list: KWin script %8.3f ms, X11 tree rebuild %8.3f ms: %.2f x\n", a, b, a / b);
  const double j = Median(joinedList);
  std::printf("  tree: KWin desktop rebuild %8.3f ms, X11 tree rebuild %8.3f ms: %.2f x\n", j, b, j / b);
  std::printf("  %dx%d picture: KWin ScreenShot2 %8.3f ms, X11 copy %8.3f ms: %.2f x\n", width, height, g, h, g / h);
  xcb_disconnect(c);
  return 0;
}
