// The Watch Events window under a steady stream of events: a generator
// client (a connection of its own) changes a property of its window RATE
// times a second for SECONDS, each value holding its number and when it was
// sent; the window watches that window. Counted against what was sent:
// the events shown (none may be lost), and how far the list was behind
// the events it took in at each update (the oldest new line's wait, by
// the generator's own record of when it sent that event). The lines are
// checked: one a change, in order (a value is read just after its event,
// so it holds that change's number or a later one, never an earlier), and
// the watch's end line after the window is gone. Exits non-zero when they
// are wrong.
//
// Usage: events_bench RATE SECONDS
#include <xcb/xcb.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/X11Desktop.h"
#include "platform/x11/XcbReply.h"
#include "windows/WatchEvents.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t NowUs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

void Sync(xcb_connection_t* c) {
  vitrine::xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The three numbers a shown line ends in ("value N, HI, LO"): the event's
// number and its sending time in microseconds; false for another line.
bool ParseSent(const std::string& line, std::uint32_t& number, std::uint64_t& sentUs) {
  const auto at = line.rfind("value ");
  if (at == std::string::npos) return false;
  unsigned long n = 0;
  unsigned long hi = 0;
  unsigned long lo = 0;
  if (std::sscanf(line.c_str() + at, "value %lu, %lu, %lu", &n, &hi, &lo) != 3) return false;
  number = static_cast<std::uint32_t>(n);
  sentUs = (static_cast<std::uint64_t>(hi) << 32) | lo;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: events_bench RATE SECONDS\n");
    return 2;
  }
  const int rate = std::atoi(argv[1]);
  const int seconds = std::atoi(argv[2]);
  const auto total = static_cast<std::uint32_t>(rate * seconds);
  if (rate <= 0 || seconds <= 0 || total > vitrine::EventLog::kDefaultCapacity) {
    std::fprintf(stderr, "events_bench: RATE x SECONDS must be 1..%zu\n", vitrine::EventLog::kDefaultCapacity);
    return 2;
  }

  // The generator's window and its atom.
  xcb_connection_t* g = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(g) != 0) {
    std::fprintf(stderr, "events_bench: no X server\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(g)).data->root;
  const xcb_window_t window = xcb_generate_id(g);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(g, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  const char* name = "VITRINE_BENCH_EVENT";
  vitrine::xcb::Owned<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(g, xcb_intern_atom(g, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  if (!atom) return 1;
  Sync(g);

  QApplication application(argc, argv);
  const auto desktop = vitrine::OpenX11Desktop().desktop;
  if (!desktop) return 1;
  QWidget owner;
  owner.resize(100, 100);
  owner.show();
  vitrine::TWatchEventsForm form(owner, *desktop);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.Watch(window);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  QAbstractItemModel& model = *form.EventList->model();

  // When each change was sent, written by the generator before it sends.
  std::vector<std::atomic<std::uint64_t>> sentAtUs(total);
  std::vector<double> lagsMs;
  int seenRows = 0;
  QObject::connect(&form, &vitrine::TWatchEventsForm::LinesShown, [&] {
    const int rows = std::min(model.rowCount(), static_cast<int>(total));
    // Row n is change n: the lines come in order, one a change.
    if (rows > seenRows) {
      lagsMs.push_back(static_cast<double>(NowUs() - sentAtUs[static_cast<std::size_t>(seenRows)].load()) / 1000.0);
    }
    seenRows = std::max(seenRows, rows);
  });

  std::atomic<bool> sent{false};
  std::thread generator([&] {
    const auto start = Clock::now();
    for (std::uint32_t i = 0; i < total; ++i) {
      std::this_thread::sleep_until(
          start + std::chrono::microseconds(std::uint64_t{i} * 1000000u / static_cast<std::uint64_t>(rate)));
      const std::uint64_t now = NowUs();
      sentAtUs[i] = now;
      const std::uint32_t value[3] = {i, static_cast<std::uint32_t>(now >> 32), static_cast<std::uint32_t>(now)};
      xcb_change_property(g, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 3, value);
      xcb_flush(g);
    }
    Sync(g);
    sent = true;
  });

  // Until every event is in, or well past the end when some never come.
  QTimer check;
  Clock::time_point sentAt{};
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!sent) return;
    if (sentAt == Clock::time_point{}) sentAt = Clock::now();
    if (model.rowCount() >= static_cast<int>(total) || Clock::now() - sentAt > std::chrono::seconds(10)) {
      application.quit();
    }
  });
  check.start(50);
  application.exec();
  generator.join();

  // One line a change, in order: line n holds change n's number or a
  // later one, never fewer than the line before.
  const int rows = model.rowCount();
  std::uint32_t last = 0;
  bool wrong = rows > static_cast<int>(total);
  for (int row = 0; row < rows && !wrong; ++row) {
    std::uint32_t number = 0;
    std::uint64_t sentUs = 0;
    const std::string line = model.index(row, 0).data().toString().toStdString();
    if (!ParseSent(line, number, sentUs) || number < static_cast<std::uint32_t>(row) || number < last ||
        number >= total) {
      std::fprintf(stderr, "events_bench: line %d out of order or not the generator's: %s\n", row, line.c_str());
      wrong = true;
    }
    last = number;
  }
  const auto shown = static_cast<std::uint32_t>(std::max(rows, 0));
  const std::uint64_t lost = total - std::min(shown, total) + form.Log().Dropped();

  // The window's end ends the watch with its line.
  xcb_destroy_window(g, window);
  Sync(g);
  const bool ended = QTest::qWaitFor(
      [&] {
        const int n = model.rowCount();
        return n > 0 && model.index(n - 1, 0).data().toString().contains(QStringLiteral("watch ended"));
      },
      10000);
  xcb_disconnect(g);
  if (!ended) {
    std::fprintf(stderr, "events_bench: no line ended the watch\n");
    wrong = true;
  }

  std::sort(lagsMs.begin(), lagsMs.end());
  const double maxLag = lagsMs.empty() ? 0 : lagsMs.back();
  const double medianLag = lagsMs.empty() ? 0 : lagsMs[lagsMs.size() / 2];
  std::printf("events_sent %u events_shown %u events_lost %llu updates %zu lag_median_ms %.3f lag_max_ms %.3f\n", total,
              shown, static_cast<unsigned long long>(lost), lagsMs.size(), medianLag, maxLag);
  return wrong ? 1 : 0;
}
