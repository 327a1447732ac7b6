// The main window as a user meets it, beside `xwininfo -root -tree` on the
// same desktop, run for run: a full rebuild of the tree (the Refresh
// command: the walk and the filling of the real, shown tree view, until the
// repainted tree has reached the X server), its tree checked against the
// layout make_desktop wrote; and start-up of the program to its first tree
// with every node painted and on the server, that tree checked against a
// walk of the same desktop. A failed run of the peer is an error, as is a
// wrong tree; a slow run is only a figure.
//
// Usage: mainwindow_bench startup PATH-OF-VITRINE RUNS [PATH-OF-QT-FLOOR]
//        (the floor, a bare Qt window of one tree node, is started run for
//        run beside the program: the toolkit's own share of a start-up)
//        mainwindow_bench rebuild RUNS unticked|all LAYOUT
//        (`all` ticks the five tree options first, so every window gets a
//        node; LAYOUT is make_desktop's layout file)
// Prints one line of medians: NAME_median_ms VALUE ... runs N.
#include <poll.h>
#include <xcb/xcb.h>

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
#include "inventory/TreeDigest.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"
#include "tests/support/StartedProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A failed run is no sample: nullopt.
std::optional<double> XwininfoMs() {
  const auto start = Clock::now();
  if (std::system("xwininfo -root -tree >/dev/null") != 0) {
    std::fprintf(stderr, "mainwindow_bench: xwininfo -root -tree failed\n");
    return std::nullopt;
  }
  return Ms(Clock::now() - start);
}

// Refresh to the repainted tree on the server: the paint, its flush, and a
// round trip behind them.
double RebuildMs(vitrine::TChooseForm& form) {
  bool painted = false;
  const auto connection = QObject::connect(form.TreeView1, &vitrine::TreeView::Painted, [&] { painted = true; });
  const auto start = Clock::now();
  form.RefreshClick();
  while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QGuiApplication::sync();
  const double ms = Ms(Clock::now() - start);
  QObject::disconnect(connection);
  return ms;
}

// The digest and node count of a fresh walk of the desktop, options
// unticked, as the program's first tree has them.
std::pair<std::uint64_t, std::size_t> AWalk() {
  const auto desktop = vitrine::OpenX11Desktop().desktop;
  if (!desktop) return {0, 0};
  const auto windows = desktop->Windows().CaptureHierarchy(0);
  const vitrine::WindowTree tree = vitrine::WindowTreeBuilder(*windows).BuildWindowTree(0, vitrine::TreeOptions{});
  return {vitrine::TreeDigest(tree), tree.Count()};
}

// The root's children, on a connection of the benchmark's own that hears of
// every change among them.
class RootWatch {
 public:
  RootWatch() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  }
  RootWatch(const RootWatch&) = delete;
  RootWatch& operator=(const RootWatch&) = delete;
  ~RootWatch() { xcb_disconnect(c_); }

  std::vector<xcb_window_t> Children() {
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (tree == nullptr) return children;
    const xcb_window_t* first = xcb_query_tree_children(tree);
    children.assign(first, first + xcb_query_tree_children_length(tree));
    std::free(tree);
    std::sort(children.begin(), children.end());
    return children;
  }

  // Waits until the root has exactly `children` again: a program that
  // ended leaves its windows, and the window manager its frames, for a
  // while, and a peer's walk that meets one being destroyed fails.
  bool WaitFor(const std::vector<xcb_window_t>& children) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Children() != children) {
      // Some change among the root's children comes next.
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) std::free(event);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || xcb_connection_has_error(c_) != 0) return false;
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
    return true;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

// Process start to the first tree with its nodes painted and on the
// server, as the program reports it; nullopt when it did not, or (with
// `checkTree`) painted another tree than a walk of the same desktop gives.
std::optional<double> StartOnce(const char* program, std::size_t& nodes, bool checkTree = true) {
  const auto startWall = std::chrono::system_clock::now();
  vitrine::testing::StartedProgram started(program, {"VITRINE_REPORT_FIRST_TREE=1"}, /*readOutput=*/true);
  if (started.Pid() == 0) return std::nullopt;
  long long paintUs = 0;
  unsigned long long digest = 0;
  const std::optional<std::string> report = started.NextLineStartingWith("first-tree ");
  if (!report || std::sscanf(report->c_str(), "first-tree %lld %zu %llx", &paintUs, &nodes, &digest) != 3) {
    std::fprintf(stderr, "mainwindow_bench: %s reported no first tree\n", program);
    return std::nullopt;
  }
  // While the program still runs, so that its own window is in the walk.
  const auto [walked, walkedNodes] = checkTree ? AWalk() : std::pair<std::uint64_t, std::size_t>{digest, nodes};
  if (digest != walked) {
    std::fprintf(stderr,
                 "mainwindow_bench: start-up painted a tree of %zu nodes, a walk of the desktop gives another of %zu\n",
                 nodes, walkedNodes);
    return std::nullopt;
  }
  const long long startUs = std::chrono::duration_cast<std::chrono::microseconds>(startWall.time_since_epoch()).count();
  return static_cast<double>(paintUs - startUs) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "startup" && (argc == 4 || argc == 5)) {
    const char* floorProgram = argc == 5 ? argv[4] : nullptr;
    std::vector<double> startups;
    std::vector<double> peers;
    std::vector<double> floors;
    std::size_t nodes = 0;
    RootWatch watch;
    const std::vector<xcb_window_t> desktop = watch.Children();
    for (int i = 0; i < std::max(1, std::atoi(argv[3])); ++i) {
      const auto startup = StartOnce(argv[2], nodes);
      if (!watch.WaitFor(desktop)) {
        std::fprintf(stderr, "mainwindow_bench: the program's windows did not go away\n");
        return 1;
      }
      const auto peer = XwininfoMs();
      if (!startup || !peer) return 1;
      startups.push_back(*startup);
      peers.push_back(*peer);
      if (floorProgram != nullptr) {
        std::size_t floorNodes = 0;
        const auto floor = StartOnce(floorProgram, floorNodes, /*checkTree=*/false);
        if (!floor || !watch.WaitFor(desktop)) return 1;
        floors.push_back(*floor);
      }
    }
    std::printf("startup_median_ms %.2f xwininfo_median_ms %.2f", Median(startups), Median(peers));
    if (!floors.empty()) std::printf(" qt_floor_median_ms %.2f", Median(floors));
    std::printf(" nodes %zu runs %zu\n", nodes, startups.size());
    return 0;
  }
  const auto made = mode == "rebuild" && argc == 5 ? vitrine::bench::MadeDesktop::Load(argv[4]) : std::nullopt;
  const std::string options = argc > 3 ? argv[3] : "";
  if (!made || (options != "unticked" && options != "all")) {
    std::fprintf(stderr, "usage: %s startup PATH-OF-VITRINE RUNS | rebuild RUNS unticked|all LAYOUT\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  const bool all = options == "all";
  QApplication application(argc, argv);
  const auto desktop = vitrine::OpenX11Desktop().desktop;
  if (!desktop) return 1;
  vitrine::TChooseForm form(*desktop);
  if (all) {
    for (QCheckBox* box : {form.Visible, form.Handls, form.Hex, form.Main, form.Chiled}) box->setChecked(true);
  }
  vitrine::TreeOptions ticked;
  ticked.Visible = ticked.Handls = ticked.Hex = ticked.Main = ticked.Chiled = all;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  RebuildMs(form);  // warm-up
  std::vector<double> rebuilds;
  std::vector<double> peers;
  for (int i = 0; i < runs; ++i) {
    rebuilds.push_back(RebuildMs(form));
    std::string wrong = made->CheckTree(form.Tree(), ticked);
    if (wrong.empty() && form.TreeView1->Items().Count() != form.Tree().Count()) {
      wrong = std::to_string(form.TreeView1->Items().Count()) + " nodes shown of " +
              std::to_string(form.Tree().Count()) + " rows";
    }
    if (!wrong.empty()) {
      std::fprintf(stderr, "mainwindow_bench: the rebuilt tree is wrong: %s\n", wrong.c_str());
      return 1;
    }
    const auto peer = XwininfoMs();
    if (!peer) return 1;
    peers.push_back(*peer);
  }
  std::printf("rebuild_median_ms %.2f xwininfo_median_ms %.2f nodes %zu runs %d\n", Median(rebuilds), Median(peers),
              form.TreeView1->Items().Count(), runs);
  return 0;
}
