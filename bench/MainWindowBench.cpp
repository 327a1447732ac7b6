// The main window as a user meets it: a full rebuild of the tree (the walk
// and the filling of the real, shown tree view, until it has painted) on
// desktops of about 5,000 and 20,000 windows, beside `xwininfo -root -tree`
// on the same desktop; and start-up to the first painted tree.
//
// Usage: mainwindow_bench PATH-OF-VITRINE
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/qt/TreeView.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A client that fills the desktop: top-level windows, each with titled,
// shown children, the way busy programs' windows look.
class DesktopMaker {
 public:
  DesktopMaker() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~DesktopMaker() { xcb_disconnect(connection_); }

  void Make(int windows, int childrenPerTop) {
    for (int made = 0; made < windows;) {
      const xcb_window_t top = Create(root_, "bench top " + std::to_string(made), true);
      ++made;
      for (int c = 0; c < childrenPerTop && made < windows; ++c, ++made) {
        Create(top, "bench child " + std::to_string(c), false);
      }
      xcb_map_subwindows(connection_, top);
      xcb_map_window(connection_, top);
    }
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_window_t Create(xcb_window_t parent, const std::string& title, bool overrideRedirect) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 4, 4, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    return window;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
};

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

// Process start to the first painted tree, as the program reports it.
double StartupMs(const char* program) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.emplace_back("VITRINE_REPORT_FIRST_PAINT=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  const auto startWall = std::chrono::system_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double ms = -1;
  if (spawned == 0) {
    FILE* in = fdopen(out[0], "r");
    char line[128];
    while (std::fgets(line, sizeof line, in) != nullptr) {
      long long paintUs = 0;
      if (std::sscanf(line, "first-paint %lld", &paintUs) == 1) {
        const long long startUs =
            std::chrono::duration_cast<std::chrono::microseconds>(startWall.time_since_epoch()).count();
        ms = static_cast<double>(paintUs - startUs) / 1000.0;
        break;
      }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::fclose(in);
  } else {
    close(out[0]);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH-OF-VITRINE\n", argv[0]);
    return 2;
  }
  const char* program = argv[1];

  std::vector<double> startups;
  for (int i = 0; i < 9; ++i) startups.push_back(StartupMs(program));
  std::printf("start-up to first painted tree: median %.1f ms over %zu runs (goal < 300 ms)\n", Median(startups),
              startups.size());

  QApplication application(argc, argv);
  vitrine::TChooseForm form(vitrine::XcbConnection::Open());
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  DesktopMaker maker;
  int made = 0;
  for (const int target : {5000, 20000}) {
    maker.Make(target - made, 19);
    made = target;
    RebuildMs(form);  // warm-up
    std::vector<double> rebuilds;
    std::vector<double> peers;
    for (int i = 0; i < 7; ++i) {
      rebuilds.push_back(RebuildMs(form));
      peers.push_back(XwininfoMs());
    }
    const double rebuild = Median(rebuilds);
    const double peer = Median(peers);
    std::printf("~%d windows (%zu nodes): rebuild median %.1f ms, xwininfo -root -tree median %.1f ms, ratio %.3f "
                "(goal <= 0.5)\n",
                target, form.TreeView1->Items().Count(), rebuild, peer, rebuild / peer);
  }
  return 0;
}
