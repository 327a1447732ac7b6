// follow_deep_bench DEPTH REPETITIONS: following a desktop that holds one
// nest of DEPTH windows, each inside the one before, made on DISPLAY by the
// benchmark itself. Beside a rebuild (a snapshot walked into a tree, what
// Refresh does), each median of REPETITIONS:
//   tick      starting to follow: the watch reads the desktop and the first
//             walk (what ticking Follow Desktop costs);
//   reread    a Refresh while following: the watch reads it all again;
//   change    one titled window appears, is heard and walked, then vanishes,
//             is heard and walked (what a change costs a follower);
//   longest   while a second nest (of DEPTH / 10) appears, with a titled
//             window at its bottom, the longest single call that takes in
//             what was heard (how long the window waits at most), until
//             the tree lists that window.
// Each checks what it produced: the followed tree is the rebuilt one, with
// the window while it is there and without it after.

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbDesktopWatch.h"
#include "platform/x11/XcbWindowHierarchy.h"

namespace {

using Clock = std::chrono::steady_clock;
using vitrine::TreeNodes;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void RoundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

int Fail(const char* what) {
  std::fprintf(stderr, "follow_deep_bench: %s\n", what);
  return 1;
}

// Captions in tree order with their levels, for comparing two trees.
std::vector<std::string> Lines(const TreeNodes& tree) {
  std::vector<std::string> lines;
  for (TreeNodes::NodeId n = 0; tree.Valid(n); ++n) {
    lines.push_back(std::to_string(tree.Level(n)) + " " + tree.Caption(n));
  }
  return lines;
}

bool Lists(const TreeNodes& tree, const std::string& caption) {
  for (TreeNodes::NodeId n = 0; tree.Valid(n); ++n) {
    if (tree.Caption(n) == caption) return true;
  }
  return false;
}

xcb_window_t MakeWindow(xcb_connection_t* c, xcb_window_t parent, const xcb_screen_t& screen) {
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {screen.black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 8, 8, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: follow_deep_bench DEPTH REPETITIONS");
  const int depth = std::atoi(argv[1]);
  const int repetitions = std::atoi(argv[2]);
  if (depth < 1 || repetitions < 1) return Fail("DEPTH and REPETITIONS are positive");

  auto connection = vitrine::XcbConnection::Open(nullptr);
  if (!connection) return Fail("no X server");
  xcb_connection_t* c = connection->get();
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The nest: every window mapped inside the one before, the top last so
  // that the server shows it whole at once.
  const xcb_window_t top = MakeWindow(c, screen.root, screen);
  xcb_window_t inner = top;
  for (int i = 1; i < depth; ++i) {
    inner = MakeWindow(c, inner, screen);
    xcb_map_window(c, inner);
    if (i % 4096 == 0) RoundTrip(c);
  }
  xcb_map_window(c, top);
  RoundTrip(c);

  const vitrine::TreeOptions options;  // as the boxes start
  std::vector<double> rebuild;
  std::vector<double> tick;
  std::vector<double> reread;
  std::vector<double> change;
  std::vector<double> longest;
  std::vector<std::string> rebuilt;
  for (int i = 0; i < repetitions; ++i) {
    const auto t0 = Clock::now();
    TreeNodes fresh;
    {
      auto windows = vitrine::CaptureWindowHierarchy(*connection, 0);
      vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*windows).BuildWindowTree(0, options), fresh);
    }
    rebuild.push_back(Ms(t0, Clock::now()));
    rebuilt = Lines(fresh);

    const auto t1 = Clock::now();
    auto watch = vitrine::WatchXcbDesktop("", 0);
    if (!watch) return Fail("no watch");
    TreeNodes followed;
    vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*watch->Heard()).BuildWindowTree(0, options), followed);
    tick.push_back(Ms(t1, Clock::now()));
    if (Lines(followed) != rebuilt) return Fail("the first followed tree is not the rebuilt one");

    const auto t2 = Clock::now();
    watch->Reread();
    vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*watch->Heard()).BuildWindowTree(0, options), followed);
    reread.push_back(Ms(t2, Clock::now()));
    if (Lines(followed) != rebuilt) return Fail("the reread tree is not the rebuilt one");

    // Until the walk of what the watch heard shows `listed` or not.
    auto followUntil = [&](const std::string& caption, bool listed) {
      for (;;) {
        if (!watch->Pending()) {
          pollfd fd{watch->Descriptor(), POLLIN, 0};
          if (poll(&fd, 1, 5000) <= 0) return false;
        }
        if (!watch->Drain()) continue;
        vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*watch->Heard()).BuildWindowTree(0, options), followed);
        if (Lists(followed, caption) == listed && !watch->Pending()) return true;
      }
    };
    const std::string name = "follow_deep_bench " + std::to_string(i);
    const auto t3 = Clock::now();
    const xcb_window_t appears = MakeWindow(c, screen.root, screen);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, appears, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    xcb_map_window(c, appears);
    xcb_flush(c);
    if (!followUntil(name, true)) return Fail("the new window was never followed");
    xcb_destroy_window(c, appears);
    xcb_flush(c);
    if (!followUntil(name, false)) return Fail("the window's going was never followed");
    change.push_back(Ms(t3, Clock::now()));
    if (Lines(followed) != rebuilt) return Fail("after the change the followed tree is not the rebuilt one");

    double drain = 0;
    const xcb_window_t second = MakeWindow(c, screen.root, screen);
    xcb_window_t bottom = second;
    for (int n = 1; n < std::max(1, depth / 10); ++n) {
      bottom = MakeWindow(c, bottom, screen);
      xcb_map_window(c, bottom);
    }
    const std::string bottomName = "follow_deep_bench bottom " + std::to_string(i);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bottom, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(bottomName.size()), bottomName.data());
    xcb_map_window(c, second);
    xcb_flush(c);
    for (;;) {
      if (!watch->Pending()) {
        pollfd fd{watch->Descriptor(), POLLIN, 0};
        if (poll(&fd, 1, 60000) <= 0) return Fail("the second nest was never followed");
      }
      const auto d0 = Clock::now();
      const bool changed = watch->Drain();
      drain = std::max(drain, Ms(d0, Clock::now()));
      if (!changed || watch->Pending()) continue;
      vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*watch->Heard()).BuildWindowTree(0, options), followed);
      if (Lists(followed, bottomName)) break;
    }
    longest.push_back(drain);
    xcb_destroy_window(c, second);
    RoundTrip(c);
  }

  const double b = Median(rebuild);
  std::printf("depth %d rebuild_median_ms %.3f\n", depth, b);
  std::printf("tick_median_ms %.3f tick_ratio %.3f\n", Median(tick), Median(tick) / b);
  std::printf("reread_median_ms %.3f reread_ratio %.3f\n", Median(reread), Median(reread) / b);
  std::printf("change_median_ms %.3f change_ratio %.4f\n", Median(change), Median(change) / b);
  std::printf("longest_take_median_ms %.3f\n", Median(longest));
  return 0;
}
