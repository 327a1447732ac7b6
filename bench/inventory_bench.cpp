// inventory_bench REPETITIONS WINDOWS LISTED ID_BASE ID_MASK: times a full
// rebuild of the window tree on the desktop of DISPLAY, as the main window
// does it: a fresh snapshot of the window hierarchy and the walk into the
// tree's nodes. Prints the median times with all tree options unticked and
// with every window listed, the number of windows and nodes, and the peak
// resident memory. The last four arguments are make_desktop's report of the
// windows it made: every walk must list them all (or, unticked, the titled
// and shown ones), else the benchmark fails.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/MadeDesktop.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowHierarchy.h"

namespace {

using vitrine::TreeNodes;
using vitrine::TreeOptions;

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Run {
  double ms;
  std::size_t nodes;
  std::size_t nodesOfMade;  // nodes of the windows make_desktop made
};

Run Rebuild(vitrine::XcbConnection& connection, TreeNodes& tree, const TreeOptions& options,
            const vitrine::bench::MadeDesktop& made) {
  const auto start = std::chrono::steady_clock::now();
  auto windows = vitrine::CaptureWindowHierarchy(connection, 0);
  vitrine::WindowTreeBuilder(*windows, tree).BuildWindowTree(0, options);
  const auto stop = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(stop - start).count(), tree.Count(), made.NodesOfItsWindows(tree)};
}

bool Listed(const Run& run, std::size_t expected, const char* options) {
  if (run.nodesOfMade == expected) return true;
  std::fprintf(stderr, "inventory_bench: the walk with %s listed %zu of the %zu windows it must\n", options,
               run.nodesOfMade, expected);
  return false;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto made = argc == 6 ? vitrine::bench::MadeDesktop::Parse(argv + 2) : std::nullopt;
  if (!made) {
    std::fprintf(stderr, "usage: inventory_bench REPETITIONS WINDOWS LISTED ID_BASE ID_MASK\n");
    return 2;
  }
  const int repetitions = std::max(1, std::atoi(argv[1]));
  auto connection = vitrine::XcbConnection::Open();
  if (!connection) {
    std::fprintf(stderr, "inventory_bench: no X server\n");
    return 1;
  }
  const long baselineKb = PeakRssKb();
  const std::size_t windows = vitrine::XcbWindowHierarchy::Capture(*connection, 0)->WindowCount();

  TreeOptions everything;
  everything.Visible = everything.Main = everything.Chiled = true;
  TreeNodes tree;
  std::vector<double> unticked;
  std::vector<double> all;
  std::size_t untickedNodes = 0;
  std::size_t allNodes = 0;
  for (int i = 0; i < repetitions; ++i) {
    const Run a = Rebuild(*connection, tree, TreeOptions{}, *made);
    if (!Listed(a, made->listed, "every option unticked")) return 1;
    unticked.push_back(a.ms);
    untickedNodes = a.nodes;
    const Run b = Rebuild(*connection, tree, everything, *made);
    if (!Listed(b, made->windows, "every option ticked")) return 1;
    all.push_back(b.ms);
    allNodes = b.nodes;
  }
  std::printf("windows %zu nodes_unticked %zu nodes_all %zu\n", windows, untickedNodes, allNodes);
  std::printf("walk_unticked_median_ms %.2f\n", Median(unticked));
  std::printf("walk_all_median_ms %.2f\n", Median(all));
  std::printf("peak_rss_kb %ld baseline_rss_kb %ld\n", PeakRssKb(), baselineKb);
  return 0;
}
