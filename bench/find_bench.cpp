// find_bench REPETITIONS LAYOUT: what finding a window costs on the desktop
// of DISPLAY (made by make_desktop, whose layout file LAYOUT is), each
// beside a floor measured in the same run:
//   highlight  a pick's outline following the pointer: from the pointer's
//              move to the outline standing round the window a click would
//              pick, beside one round trip; goal: within a frame (16 ms);
//   details    the details of one window, beside one round trip;
//   follow     one renamed window heard by a desktop watch and walked into a
//              tree, beside a full rebuild.
// Each checks what it produced: the outlined window is the one the pointer
// is over, the details are the window's, the followed tree is the made
// layout.

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/MadeDesktop.h"
#include "inventory/WindowFinder.h"
#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbDesktopWatch.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbWindowDetails.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "platform/x11/XcbWindowPick.h"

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
  std::fprintf(stderr, "find_bench: %s\n", what);
  return 1;
}

// The deepest listed window under a root point, found apart from the pick:
// the same descent, asked of the server by another connection.
vitrine::HWND DeepestListed(xcb_connection_t* c, xcb_window_t root, int x, int y, const vitrine::WindowTree& tree) {
  vitrine::HWND found = 0;
  xcb_window_t window = root;
  for (;;) {
    auto reply = vitrine::xcb::Fetch(
        c, xcb_translate_coordinates(c, root, window, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
        xcb_translate_coordinates_reply);
    if (!reply || reply->child == XCB_WINDOW_NONE) break;
    window = reply->child;
    if (tree.RowOf(window) != vitrine::WindowTree::kNoRow) found = window;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: find_bench REPETITIONS LAYOUT");
  const int repetitions = std::max(1, std::atoi(argv[1]));
  const auto made = vitrine::bench::MadeDesktop::Load(argv[2]);
  if (!made) return Fail("bad layout file");
  auto connection = vitrine::XcbConnection::Open();
  auto other = vitrine::XcbConnection::Open();
  if (!connection || !other) return Fail("no X server");
  xcb_connection_t* c = connection->get();
  xcb_connection_t* mover = other->get();
  const xcb_screen_t* screen = connection->DefaultScreen();
  const xcb_window_t root = screen->root;

  // The tree a rebuild with every option ticked makes: the pick stops at
  // its windows.
  vitrine::TreeOptions all;
  all.Visible = all.Handls = all.Main = all.Chiled = true;
  vitrine::WindowTree tree;
  {
    auto windows = vitrine::CaptureWindowHierarchy(*connection, 0);
    tree = vitrine::WindowTreeBuilder(*windows).BuildWindowTree(0, all);
  }
  if (const std::string wrong = made->CheckTree(tree, all); !wrong.empty()) {
    std::fprintf(stderr, "find_bench: the rebuilt tree: %s\n", wrong.c_str());
    return 1;
  }

  // -- highlight --
  std::vector<double> highlight;
  std::vector<double> trip;
  {
    auto pick = vitrine::BeginXcbPick(*connection, 0,
                                      [&](vitrine::HWND w) { return tree.RowOf(w) != vitrine::WindowTree::kNoRow; });
    if (pick->Current() != vitrine::WindowPick::State::Running) return Fail("the pick could not take the pointer");
    // Points inside the top-level windows, one after another: the pointer
    // goes from window to window, as a person's hand does.
    std::vector<std::pair<int, int>> points;
    for (const vitrine::WindowRow& row : tree.Rows()) {
      if (row.parent != vitrine::WindowTree::kNoRow) continue;
      const vitrine::HWND w = row.handle;
      auto origin = vitrine::xcb::Fetch(mover, xcb_translate_coordinates(mover, w, root, 40, 60),
                                        xcb_translate_coordinates_reply);
      if (origin && origin->dst_x >= 0 && origin->dst_y >= 0 && origin->dst_x < screen->width_in_pixels &&
          origin->dst_y < screen->height_in_pixels) {
        points.emplace_back(origin->dst_x, origin->dst_y);
      }
    }
    if (points.empty()) return Fail("no top-level window on the screen");
    for (int i = 0; i < repetitions * 5; ++i) {
      const auto [x, y] = points[static_cast<std::size_t>(i * 13) % points.size()];
      const vitrine::HWND expected = DeepestListed(mover, root, x, y, tree);
      // A move that changes what is outlined.
      if (expected == 0 || expected == pick->Outlined()) continue;
      const auto t0 = Clock::now();
      RoundTrip(c);
      const auto t1 = Clock::now();
      trip.push_back(Ms(t0, t1));

      const auto start = Clock::now();
      xcb_warp_pointer(mover, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
      xcb_flush(mover);
      // Until the pick has heard the move and outlined what is there.
      for (;;) {
        pollfd fd{pick->Descriptor(), POLLIN, 0};
        poll(&fd, 1, 1000);
        pick->Process();
        if (pick->Outlined() == expected) break;
        if (Ms(start, Clock::now()) > 2000) return Fail("the outline never reached the window under the pointer");
      }
      highlight.push_back(Ms(start, Clock::now()));
    }
    pick->Cancel();
  }
  if (highlight.empty()) return Fail("no point over a listed window");

  // -- details --
  std::vector<double> details;
  std::vector<double> geometryTrip;
  for (int i = 0; i < repetitions * 5; ++i) {
    const vitrine::HWND w = tree.Rows()[static_cast<std::size_t>(i) * 7919 % tree.Count()].handle;
    const auto t0 = Clock::now();
    auto geometry = vitrine::xcb::Fetch(c, xcb_get_geometry(c, w), xcb_get_geometry_reply);
    const auto t1 = Clock::now();
    const vitrine::WindowDetails d = vitrine::ReadWindowDetails(*connection, w);
    const auto t2 = Clock::now();
    if (!geometry || !d.exists || d.width != geometry->width || d.height != geometry->height) {
      return Fail("the details are not the window's");
    }
    geometryTrip.push_back(Ms(t0, t1));
    details.push_back(Ms(t1, t2));
  }

  // -- follow --
  std::vector<double> follow;
  std::vector<double> rebuild;
  {
    auto watch = vitrine::WatchXcbDesktop("", 0);
    if (!watch) return Fail("no watch");
    // A window of the benchmark's own is renamed, so the made layout stays.
    const xcb_window_t renamed = xcb_generate_id(mover);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(mover, XCB_COPY_FROM_PARENT, renamed, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(mover, renamed);
    RoundTrip(mover);
    for (int i = 0; i < repetitions; ++i) {
      const auto t0 = Clock::now();
      {
        TreeNodes fresh;
        auto windows = vitrine::CaptureWindowHierarchy(*connection, 0);
        vitrine::ShowWindowTree(vitrine::WindowTreeBuilder(*windows).BuildWindowTree(0, all), fresh);
      }
      const auto t1 = Clock::now();
      rebuild.push_back(Ms(t0, t1));

      const std::string name = "renamed " + std::to_string(i);
      const auto start = Clock::now();
      xcb_change_property(mover, XCB_PROP_MODE_REPLACE, renamed, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(name.size()), name.data());
      xcb_flush(mover);
      // Until the walk of what the watch heard shows the new name.
      vitrine::WindowTree followed;
      TreeNodes followedNodes;
      for (;;) {
        // What the watch still owes is taken without waiting for the socket.
        if (!watch->Pending()) {
          pollfd fd{watch->Descriptor(), POLLIN, 0};
          if (poll(&fd, 1, 2000) <= 0) return Fail("the watch never heard the rename");
        }
        if (!watch->Drain()) continue;
        std::unique_ptr<vitrine::WindowHierarchy> windows = watch->Heard();
        if (!windows) return Fail("the watch lost track of the desktop");
        followed = vitrine::WindowTreeBuilder(*windows).BuildWindowTree(0, all);
        vitrine::ShowWindowTree(followed, followedNodes);
        const auto row = followed.RowOf(renamed);
        if (row != vitrine::WindowTree::kNoRow && followed[row].caption.ends_with(name)) break;
      }
      follow.push_back(Ms(start, Clock::now()));
      if (const std::string wrong = made->CheckTree(followed, all); !wrong.empty()) {
        std::fprintf(stderr, "find_bench: the followed tree: %s\n", wrong.c_str());
        return 1;
      }
    }
  }

  const double h = Median(highlight);
  const double r = Median(trip);
  std::printf("highlight_median_ms %.3f round_trip_median_ms %.3f ratio %.1f (goal: <= 16 ms, %s)\n", h, r, h / r,
              h <= 16.0 ? "met" : "MISSED");
  const double dm = Median(details);
  const double g = Median(geometryTrip);
  std::printf("details_median_ms %.3f geometry_round_trip_median_ms %.3f details_ratio %.2f\n", dm, g, dm / g);
  const double f = Median(follow);
  const double b = Median(rebuild);
  std::printf("follow_per_event_median_ms %.3f rebuild_median_ms %.3f follow_ratio %.3f\n", f, b, f / b);
  std::printf("made_windows %zu nodes %zu\n", made->windows, tree.Count());
  return 0;
}
