// inventory_bench RUNS LAYOUT: times a full rebuild of the window tree on the
// desktop of DISPLAY, as the main window does it (a fresh snapshot of the
// window hierarchy, the walk into the tree of windows and the filling of
// the tree view's nodes from it), interleaved run by
// run with its peers on the same desktop: `xwininfo -root -tree` and the
// plain pipelined walk of bench/walk_floor.c, called in this process on a
// plain connection of its own. LAYOUT is
// make_desktop's layout file: every walk's tree is checked against it
// (which windows, parents, order, captions), with every option ticked and
// with all unticked. Prints the medians, the window counts and the peak
// resident memory; exits non-zero when a walk came out wrong or a peer
// failed, never for a time.

#include <sys/resource.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/MadeDesktop.h"
#include "bench/walk_floor.h"
#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowHierarchy.h"

namespace {

using Clock = std::chrono::steady_clock;
using vitrine::TreeNodes;
using vitrine::TreeOptions;

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Rebuild(vitrine::XcbConnection& connection, vitrine::WindowTree& tree, TreeNodes& nodes,
               const TreeOptions& options) {
  const auto start = Clock::now();
  auto windows = vitrine::CaptureWindowHierarchy(connection, 0);
  tree = vitrine::WindowTreeBuilder(*windows).BuildWindowTree(0, options);
  vitrine::ShowWindowTree(tree, nodes);
  return Ms(Clock::now() - start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One run of the peer as a user meets it: the whole program, its output
// thrown away. A run that failed is an error, not a sample.
bool Xwininfo(double& ms) {
  const auto start = Clock::now();
  const int status = std::system("xwininfo -root -tree >/dev/null");
  ms = Ms(Clock::now() - start);
  return status == 0;
}

// The floor on its own plain connection.
struct Floor {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t root = 0;
  xcb_atom_t netName = 0;
  xcb_atom_t utf8 = 0;
  Floor() {
    if (xcb_connection_has_error(c) != 0) return;
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    netName = Intern("_NET_WM_NAME");
    utf8 = Intern("UTF8_STRING");
  }
  Floor(const Floor&) = delete;
  Floor& operator=(const Floor&) = delete;
  ~Floor() { xcb_disconnect(c); }
  xcb_atom_t Intern(const std::string& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
  }
  // One walk: its time, and how many windows answered.
  double Walk(std::size_t& windows) {
    std::size_t texts = 0;
    const auto start = Clock::now();
    windows = WalkFloor(c, root, netName, utf8, &texts);
    return Ms(Clock::now() - start);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto made = argc == 3 ? vitrine::bench::MadeDesktop::Load(argv[2]) : std::nullopt;
  if (!made) {
    std::fprintf(stderr, "usage: inventory_bench RUNS LAYOUT (make_desktop's layout file)\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  auto connection = vitrine::XcbConnection::Open();
  if (!connection) {
    std::fprintf(stderr, "inventory_bench: no X server\n");
    return 1;
  }
  const long baselineKb = PeakRssKb();
  const std::size_t read = vitrine::XcbWindowHierarchy::Capture(*connection, 0)->WindowCount();
  const std::size_t all =
      vitrine::XcbWindowHierarchy::Capture(*connection, 0, {}, vitrine::XcbWindowHierarchy::Search::kFullSearch)
          ->WindowCount();

  Floor floorWalk;
  if (xcb_connection_has_error(floorWalk.c) != 0) {
    std::fprintf(stderr, "inventory_bench: no X server for the floor\n");
    return 1;
  }
  std::size_t floorWindows = 0;
  floorWalk.Walk(floorWindows);  // warm-up, as the walk's first capture above

  TreeOptions everything;
  everything.Visible = everything.Handls = everything.Hex = everything.Main = everything.Chiled = true;
  vitrine::WindowTree tree;
  TreeNodes nodes;
  std::vector<double> walkAll, walkUnticked, xwininfo, floor;
  std::size_t nodesAll = 0;
  std::size_t nodesUnticked = 0;
  // The walk and its floor take turns going first, so neither always meets
  // the server as the other left it.
  const auto floorRun = [&] {
    floor.push_back(floorWalk.Walk(floorWindows));
    if (floorWindows == all) return true;
    std::fprintf(stderr, "inventory_bench: the floor met %zu windows, the full search %zu\n", floorWindows, all);
    return false;
  };
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0 && !floorRun()) return 1;
    for (const bool ticked : {true, false}) {
      const TreeOptions options = ticked ? everything : TreeOptions{};
      (ticked ? walkAll : walkUnticked).push_back(Rebuild(*connection, tree, nodes, options));
      (ticked ? nodesAll : nodesUnticked) = nodes.Count();
      std::string wrong = made->CheckTree(tree, options);
      if (wrong.empty() && nodes.Count() != tree.Count()) {
        wrong = std::to_string(nodes.Count()) + " nodes shown of " + std::to_string(tree.Count()) + " rows";
      }
      if (!wrong.empty()) {
        std::fprintf(stderr, "inventory_bench: the walk with every option %s is wrong: %s\n",
                     ticked ? "ticked" : "unticked", wrong.c_str());
        return 1;
      }
    }
    if (i % 2 == 1 && !floorRun()) return 1;
    double ms = 0;
    if (!Xwininfo(ms)) {
      std::fprintf(stderr, "inventory_bench: xwininfo -root -tree failed\n");
      return 1;
    }
    xwininfo.push_back(ms);
  }
  std::printf("windows %zu read_by_the_walk %zu floor_windows %zu nodes_all %zu nodes_unticked %zu runs %d\n", all,
              read, floorWindows, nodesAll, nodesUnticked, runs);
  std::printf("walk_all_median_ms %.3f\n", Median(walkAll));
  std::printf("walk_unticked_median_ms %.3f\n", Median(walkUnticked));
  std::printf("xwininfo_median_ms %.3f\n", Median(xwininfo));
  std::printf("floor_median_ms %.3f\n", Median(floor));
  std::printf("peak_rss_kb %ld baseline_rss_kb %ld\n", PeakRssKb(), baselineKb);
  return 0;
}
