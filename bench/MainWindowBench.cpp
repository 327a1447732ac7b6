// The main window as a user meets it: a full rebuild of the tree (the walk
// and the filling of the real, shown tree view, until it has painted) on
// desktops of about 5,000 and 20,000 windows, beside `xwininfo -root -tree`
// on the same desktop; and start-up of the program to its first painted
// tree with its nodes, whose number is checked against a walk of the same
// desktop.
//
// Usage: mainwindow_bench startup PATH-OF-VITRINE RUNS   (on the desktop as it is)
//        mainwindow_bench rebuild RUNS unticked|all WINDOWS LISTED ID_BASE ID_MASK
//        (on the desktop as it is; `all` ticks the five tree options first, so
//        every window gets a node; the last four are make_desktop's report of
//        the windows it made, which every rebuild must list, else it fails)
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/Main.h"
#include "bench/MadeDesktop.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/qt/TreeView.h"
#include "platform/tree/TreeNodes.h"
#include "platform/x11/X11Desktop.h"
#include "tests/support/StartedProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double XwininfoMs() {
  const auto start = Clock::now();
  if (std::system("xwininfo -root -tree >/dev/null 2>&1") != 0) std::fprintf(stderr, "xwininfo failed\n");
  return Ms(Clock::now() - start);
}

double RebuildMs(vitrine::TChooseForm& form) {
  bool painted = false;
  const auto connection = QObject::connect(form.TreeView1, &vitrine::TreeView::Painted, [&] { painted = true; });
  const auto start = Clock::now();
  form.RefreshClick();
  while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = Ms(Clock::now() - start);
  QObject::disconnect(connection);
  return ms;
}

// The nodes a fresh walk of the desktop gives with the options unticked.
std::size_t NodesOfAWalk() {
  const auto desktop = vitrine::OpenX11Desktop().desktop;
  if (!desktop) return 0;
  const auto windows = desktop->CaptureHierarchy(0);
  vitrine::TreeNodes nodes;
  vitrine::WindowTreeBuilder builder(*windows, nodes);
  builder.BuildWindowTree(0, vitrine::TreeOptions{});
  return nodes.Count();
}

struct Startup {
  double ms = -1;         // process start to the first painted tree with its nodes
  std::size_t nodes = 0;  // the nodes that tree had
};

// Process start to the first painted tree with its nodes, as the program
// reports it.
Startup StartOnce(const char* program) {
  Startup result;
  const auto startWall = std::chrono::system_clock::now();
  vitrine::testing::StartedProgram started(program, {"VITRINE_REPORT_FIRST_TREE=1"}, /*readOutput=*/true);
  if (started.Pid() == 0) return result;
  long long paintUs = 0;
  std::size_t nodes = 0;
  const std::optional<std::string> report = started.NextLineStartingWith("first-tree ");
  if (report && std::sscanf(report->c_str(), "first-tree %lld %zu", &paintUs, &nodes) == 2) {
    const long long startUs =
        std::chrono::duration_cast<std::chrono::microseconds>(startWall.time_since_epoch()).count();
    result.ms = static_cast<double>(paintUs - startUs) / 1000.0;
    result.nodes = nodes;
  }
  // While the program still runs, so that its own window is counted too.
  const std::size_t walked = NodesOfAWalk();
  if (result.ms >= 0 && result.nodes != walked) {
    std::fprintf(stderr, "start-up painted %zu nodes, a walk of the desktop gives %zu\n", result.nodes, walked);
    result.ms = -1;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "startup" && argc == 4) {
    std::vector<double> startups;
    std::vector<double> peers;
    std::size_t nodes = 0;
    for (int i = 0; i < std::atoi(argv[3]); ++i) {
      const Startup startup = StartOnce(argv[2]);
      if (startup.ms < 0) return 1;
      startups.push_back(startup.ms);
      nodes = startup.nodes;
      peers.push_back(XwininfoMs());
    }
    if (startups.empty()) return 1;
    const double startup = Median(startups);
    const double peer = Median(peers);
    std::printf(
        "start-up to the first painted tree of %zu nodes: median %.1f ms over %zu runs, xwininfo -root -tree median "
        "%.1f ms, ratio %.2f\n",
        nodes, startup, startups.size(), peer, startup / peer);
    return 0;
  }
  const auto made = mode == "rebuild" && argc == 8 ? vitrine::bench::MadeDesktop::Parse(argv + 4) : std::nullopt;
  const std::string options = argc > 3 ? argv[3] : "";
  if (!made || (options != "unticked" && options != "all")) {
    std::fprintf(stderr,
                 "usage: %s startup PATH-OF-VITRINE RUNS | rebuild RUNS unticked|all WINDOWS LISTED ID_BASE ID_MASK\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  const bool all = options == "all";
  const std::size_t expected = all ? made->windows : made->listed;
  QApplication application(argc, argv);
  const auto desktop = vitrine::OpenX11Desktop().desktop;
  if (!desktop) return 1;
  vitrine::TChooseForm form(*desktop);
  if (all) {
    for (QCheckBox* box : {form.Visible, form.Handls, form.Hex, form.Main, form.Chiled}) box->setChecked(true);
  }
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  RebuildMs(form);  // warm-up
  std::vector<double> rebuilds;
  std::vector<double> peers;
  for (int i = 0; i < runs; ++i) {
    rebuilds.push_back(RebuildMs(form));
    const std::size_t listed = made->NodesOfItsWindows(form.TreeView1->Items());
    if (listed != expected) {
      std::fprintf(stderr, "mainwindow_bench: the rebuild listed %zu of the %zu windows it must\n", listed, expected);
      return 1;
    }
    peers.push_back(XwininfoMs());
  }
  const double rebuild = Median(rebuilds);
  const double peer = Median(peers);
  std::printf("%s: %zu nodes: rebuild median %.1f ms, xwininfo -root -tree median %.1f ms, ratio %.3f (goal <= 0.5)\n",
              all ? "all options ticked" : "options unticked", form.TreeView1->Items().Count(), rebuild, peer,
              rebuild / peer);
  return 0;
}
