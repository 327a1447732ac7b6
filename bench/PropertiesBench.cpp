// properties_bench RUNS COUNT: the properties in the Window Details window
// for a window of COUNT properties of mixed types (texts, atoms, numbers,
// windows, hints, a 256 x 256 icon), each figure beside its floor measured
// run for run on the same server:
//   show    the view reading, decoding and filling its rows for the window,
//           beside one batch of plain requests for the same properties (the
//           list, then every value, then every name);
//   change  one property changed by another client until its row shows the
//           new value, beside one round trip.
// Each checks what it produced: a row for every property, the changed
// value in its row. Prints one line: show_median_ms V show_floor_median_ms V
// change_median_ms V change_floor_median_ms V runs N.
#include <xcb/xcb.h>

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/X11Desktop.h"
#include "windows/WindowPropertiesView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Fail(const char* what) {
  std::fprintf(stderr, "properties_bench: %s\n", what);
  return 1;
}

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void RoundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void Set(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type, int format,
         const std::vector<std::uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, type, static_cast<std::uint8_t>(format),
                      static_cast<std::uint32_t>(values.size()), values.data());
}

void SetText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type, const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, type, 8, static_cast<std::uint32_t>(text.size()), text.data());
}

// The floor: every property of `w` as plain requests, a batch a round.
std::size_t ReadPlainly(xcb_connection_t* c, xcb_window_t w) {
  xcb_list_properties_reply_t* list = xcb_list_properties_reply(c, xcb_list_properties(c, w), nullptr);
  if (list == nullptr) return 0;
  const xcb_atom_t* atoms = xcb_list_properties_atoms(list);
  const auto n = static_cast<std::size_t>(xcb_list_properties_atoms_length(list));
  std::vector<xcb_get_property_cookie_t> values;
  std::vector<xcb_get_atom_name_cookie_t> names;
  for (std::size_t i = 0; i < n; ++i) values.push_back(xcb_get_property(c, 0, w, atoms[i], XCB_ATOM_ANY, 0, 16384));
  for (std::size_t i = 0; i < n; ++i) names.push_back(xcb_get_atom_name(c, atoms[i]));
  for (const auto cookie : values) std::free(xcb_get_property_reply(c, cookie, nullptr));
  for (const auto cookie : names) std::free(xcb_get_atom_name_reply(c, cookie, nullptr));
  std::free(list);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: properties_bench RUNS COUNT");
  const int runs = std::max(1, std::atoi(argv[1]));
  const int count = std::max(10, std::atoi(argv[2]));
  QApplication application(argc, argv);
  vitrine::X11DesktopOpening opening = vitrine::OpenX11Desktop();
  if (!opening.desktop) return Fail(opening.error.c_str());
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return Fail("no X server");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
  std::vector<std::uint32_t> icon{256, 256};
  icon.resize(2 + 256 * 256, 0xff336699u);
  Set(c, w, Atom(c, "_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, icon);
  Set(c, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, {3, 1, 1, 0, 0, 0, 0, 0, 0});
  Set(c, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
      {0x10, 0, 0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  for (int i = 0; i < count - 3; ++i) {
    const xcb_atom_t name = Atom(c, "VITRINE_BENCH_" + std::to_string(i));
    switch (i % 5) {
      case 0:
        SetText(c, w, name, utf8, "a text of some length, number " + std::to_string(i));
        break;
      case 1:
        Set(c, w, name, XCB_ATOM_ATOM, 32, {XCB_ATOM_PRIMARY, XCB_ATOM_STRING, utf8});
        break;
      case 2:
        Set(c, w, name, XCB_ATOM_CARDINAL, 32, {1, 2, 3, static_cast<std::uint32_t>(i)});
        break;
      case 3:
        Set(c, w, name, XCB_ATOM_WINDOW, 32, {w});
        break;
      default:
        SetText(c, w, name, XCB_ATOM_STRING, "latin \xe9 " + std::to_string(i));
        break;
    }
  }
  const xcb_atom_t changing = Atom(c, "VITRINE_BENCH_CHANGING");
  Set(c, w, changing, XCB_ATOM_CARDINAL, 32, {0});
  RoundTrip(c);
  const int properties = count + 1;

  vitrine::WindowPropertiesView view(nullptr, *opening.desktop, {});
  view.resize(900, 700);
  view.show();
  std::vector<double> show, showFloor, change, changeFloor;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    if (ReadPlainly(c, w) != static_cast<std::size_t>(properties)) return Fail("the floor read the wrong count");
    showFloor.push_back(Ms(Clock::now() - start));

    start = Clock::now();
    view.ShowWindow(w, 0);
    QApplication::processEvents();
    show.push_back(Ms(Clock::now() - start));
    const QTreeWidgetItem* section = view.PropertiesTree->topLevelItem(0);
    if (section == nullptr || section->childCount() != properties) return Fail("a property has no row");

    start = Clock::now();
    RoundTrip(c);
    changeFloor.push_back(Ms(Clock::now() - start));

    const QString value = QString::number(run + 1);
    start = Clock::now();
    Set(c, w, changing, XCB_ATOM_CARDINAL, 32, {static_cast<std::uint32_t>(run + 1)});
    xcb_flush(c);
    const auto bound = start + std::chrono::seconds(10);
    const QTreeWidgetItem* row = nullptr;
    while ((row = view.ItemOf(w, QStringLiteral("VITRINE_BENCH_CHANGING"))) == nullptr || row->text(3) != value) {
      if (Clock::now() > bound) return Fail("the change never reached its row");
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    change.push_back(Ms(Clock::now() - start));
  }
  std::printf(
      "show_median_ms %.3f show_floor_median_ms %.3f change_median_ms %.3f change_floor_median_ms %.3f runs %d\n",
      Median(show), Median(showFloor), Median(change), Median(changeFloor), runs);
  xcb_disconnect(c);
  return 0;
}
