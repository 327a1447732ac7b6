// The properties in the Window Details window, on a real server under its
// window manager: copied as text they are what `xprop -id` prints for
// other programs' windows (xterm, xlogo), for a window with a property of
// every type a test client set, and for a window manager's frame; they follow
// the window's changes, marking the changed row; and a handle in a value,
// clicked by a person, selects its window in the tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/WindowFinder.h"
#include "platform/qt/TreeView.h"
#include "tests/support/EventWait.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/Patterns.h"
#include "tests/support/RealUser.h"
#include "tests/support/StartedProgram.h"
#include "windows/WindowDetails.h"
#include "windows/WindowPropertiesView.h"

extern char** environ;

namespace vitrine {
namespace {

using testing::MainWindowFixture;

// As the view reads a property at most (platform/x11/XcbWindowProperties.h).
constexpr std::uint64_t kPropertyBoundBytes = 1024 * 1024;

// How long a change may take to reach the view through the server and the
// event loop.
constexpr int kChangeBoundMs = 10000;

// Another program's process, ended with the test.
class OtherProgram {
 public:
  explicit OtherProgram(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = 0;
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  ~OtherProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// xprop draws each icon of _NET_WM_ICON on lines of one tab and its picture
// for a terminal; the copied text gives each icon's size alone. Those lines
// go, and nothing else.
std::string WithoutIconDrawings(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const bool drawing = line.size() >= 2 && line[0] == '\t' && line[1] != '\t' && line.rfind("\tIcon (", 0) != 0;
    if (!drawing) kept += line + "\n";
  }
  return kept;
}

class WindowPropertiesTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    // xprop writes texts in the locale's encoding: UTF-8, as the copy.
    setenv("LC_ALL", "C.UTF-8", 1);
    MainWindowFixture::SetUp();
  }

  // The details window, opened by its command when it is not open.
  TWindowDetailsForm& Details() {
    if (!form_->DetailsForm) form_->WindowDetails1->trigger();
    TWindowDetailsForm* details = form_->DetailsForm.data();
    if (details == nullptr) std::abort();
    return *details;
  }
  WindowPropertiesView& View() {
    WindowPropertiesView* view = Details().Properties;
    if (view == nullptr) std::abort();
    return *view;
  }

  // xprop reads 250000 bytes of a property unless told otherwise; the copy
  // holds what the view read, up to its bound, so xprop is told that bound.
  std::string Xprop(xcb_window_t window) {
    const testing::CapturedRun run = testing::RunCapturing(
        "/usr/bin/xprop", {"-len", std::to_string(kPropertyBoundBytes), "-id", std::to_string(window)});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  xcb_atom_t Atom(const char* name) { return client_.Atom(name); }

  void Set(xcb_window_t window, const char* name, const char* type, int format, const void* data, std::size_t bytes) {
    xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window, Atom(name), Atom(type),
                        static_cast<std::uint8_t>(format),
                        static_cast<std::uint32_t>(bytes / static_cast<std::size_t>(format / 8)), data);
  }
  void SetText(xcb_window_t window, const char* name, const char* type, const std::string& bytes) {
    Set(window, name, type, 8, bytes.data(), bytes.size());
  }
  void SetLongs(xcb_window_t window, const char* name, const char* type, const std::vector<std::uint32_t>& values) {
    Set(window, name, type, 32, values.data(), values.size() * 4);
  }

  // A managed window with a property of each type and form the view knows,
  // and a few it does not. What the window manager reads is set before it
  // takes the window; the rest after, so that nothing changes meanwhile.
  xcb_window_t EveryType(xcb_window_t peer) {
    const xcb_window_t w = client_.Create(testing::TestClient::WindowSpec{.width = 120, .height = 90, .managed = true});
    client_.SetNetWmName(w, "every type");
    client_.SetWmName(w, "abc\x1b-A\xe9", "COMPOUND_TEXT");
    SetLongs(w, "WM_HINTS", "WM_HINTS", {0x1ff, 1, 1, 0, 0, 5, 6, 0, peer});
    SetLongs(w, "WM_NORMAL_HINTS", "WM_SIZE_HINTS", {0x3f0, 0, 0, 0, 0, 40, 30, 400, 300, 2, 3, 1, 2, 3, 1, 4, 4, 1});
    SetLongs(w, "WM_PROTOCOLS", "ATOM", {Atom("WM_DELETE_WINDOW"), Atom("WM_TAKE_FOCUS")});
    SetLongs(w, "_NET_WM_WINDOW_TYPE", "ATOM", {Atom("_NET_WM_WINDOW_TYPE_NORMAL")});
    SetLongs(w, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", {2, 0, 0x3e, 0, 0});
    SetLongs(w, "_NET_WM_ICON", "CARDINAL", {2, 2, 0xffff0000u, 0x8000ff00u, 0xff, 0xffffffffu, 1, 1, 0xff123456u});
    SetText(w, "WM_CLASS", "STRING", std::string("every\0Every\0", 12));
    EXPECT_TRUE(client_.MapManaged(w));
    SetText(w, "VITRINE_TEST_LATIN1", "STRING", "caf\xe9 \"quoted\" \\ tab\t");
    SetText(w, "VITRINE_TEST_UTF8", "UTF8_STRING", std::string("h\xc3\xa9llo \xe2\x9c\x93\0two", 14));
    SetText(w, "VITRINE_TEST_COMPOUND", "COMPOUND_TEXT", "abc\x1b-A\xe9");
    SetLongs(w, "VITRINE_TEST_ATOMS", "ATOM", {Atom("PRIMARY"), Atom("UTF8_STRING"), 0});
    SetLongs(w, "VITRINE_TEST_CARDINALS", "CARDINAL", {0, 1, 4294967295u});
    const std::vector<std::uint16_t> shorts{65535, 7};
    Set(w, "VITRINE_TEST_SHORTS", "INTEGER", 16, shorts.data(), 4);
    SetLongs(w, "VITRINE_TEST_INTEGERS", "INTEGER", {0xfffffffeu, 12});
    SetLongs(w, "VITRINE_TEST_PEER", "WINDOW", {peer});
    SetText(w, "VITRINE_TEST_UNKNOWN", "VITRINE_TEST_TYPE", std::string("\x01\x02\xff", 3));
    // Longer than a piece of a read: read in several, all of it.
    std::vector<std::uint32_t> long_(80000);
    for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<std::uint32_t>(i * 7);
    SetLongs(w, "VITRINE_TEST_LONG", "CARDINAL", long_);
    EXPECT_TRUE(client_.Sync());
    return w;
  }

  // A program's managed window, once its window manager has taken it: it
  // is on the root's client list with WM_CLASS `instance`.
  xcb_window_t ProgramWindow(const std::string& instance) {
    xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(watch, client_.Root(), XCB_CW_EVENT_MASK, &events);
    std::free(xcb_get_input_focus_reply(watch, xcb_get_input_focus(watch), nullptr));
    const auto find = [&]() -> xcb_window_t {
      for (const std::uint32_t w : Property(client_.Root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        if (desktop_->Windows().ReadIdentities({w}).front().instance == instance) return w;
      }
      return 0;
    };
    xcb_window_t found = find();
    const xcb_atom_t list = Atom("_NET_CLIENT_LIST");
    if (found == 0) {
      testing::WaitForEvent(
          watch,
          [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY ||
                reinterpret_cast<const xcb_property_notify_event_t&>(e).atom != list) {
              return false;
            }
            found = find();
            return found != 0;
          },
          "the program's window on the client list");
    }
    xcb_disconnect(watch);
    // The window manager has done what taking it does.
    EXPECT_TRUE(client_.SyncWithWindowManager());
    return found;
  }

  // Line by line, so that a long value's difference is shown where it is.
  void ExpectAsXprop(xcb_window_t window) {
    const std::vector<std::string> ours = Lines(View().PropertiesText(window).toStdString());
    const std::vector<std::string> theirs = Lines(WithoutIconDrawings(Xprop(window)));
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
      if (ours[i] == theirs[i]) continue;
      std::size_t at = 0;
      while (at < ours[i].size() && at < theirs[i].size() && ours[i][at] == theirs[i][at]) ++at;
      const std::size_t from = at < 60 ? 0 : at - 60;
      ADD_FAILURE() << "line " << i + 1 << " differs from character " << at
                    << " on:\n  ours:  " << ours[i].substr(from, 160) << " (" << ours[i].size()
                    << " characters)\n  xprop: " << theirs[i].substr(from, 160) << " (" << theirs[i].size()
                    << " characters)";
      break;
    }
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kChangeBoundMs); }

  static QString ValueOf(QTreeWidgetItem* item) { return item == nullptr ? QString() : item->text(3); }
};

TEST_F(WindowPropertiesTest, CopiedAsXpropPrintsOtherProgramsWindows) {
  struct Case {
    const char* program;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"xterm", {"xterm", "-T", "a terminal \xc3\xa9"}},
      {"xlogo", {"xlogo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    OtherProgram program(c.argv);
    ASSERT_TRUE(program.Started());
    const xcb_window_t window = ProgramWindow(c.program);
    ASSERT_NE(window, 0u);
    Details();
    Select(window);
    ExpectAsXprop(window);
    // Copy puts the window's own on the clipboard.
    View().CopyPropertiesButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), View().PropertiesText(window));
  }
}

TEST_F(WindowPropertiesTest, CopiedAsXpropPrintsEveryTypeAndAFrame) {
  const xcb_window_t peer = Shown(testing::Pattern(40, 30, 2), /*managed=*/true);
  const xcb_window_t window = EveryType(peer);
  // The frame is the window manager's; any client may set a property on it.
  const xcb_window_t frame = client_.Parent(window);
  ASSERT_NE(frame, client_.Root());
  SetText(frame, "VITRINE_TEST_ON_FRAME", "UTF8_STRING", "framed");
  SetLongs(frame, "VITRINE_TEST_FRAME_NUMBER", "CARDINAL", {42});
  ASSERT_TRUE(client_.SyncWithWindowManager());
  Details();
  Select(window);
  ExpectAsXprop(window);
  ExpectAsXprop(frame);
  // The view decodes what the copy leaves as xprop does.
  QTreeWidgetItem* utf8 = View().ItemOf(window, QStringLiteral("VITRINE_TEST_UTF8"));
  EXPECT_EQ(ValueOf(utf8), QStringLiteral("\"h\u00e9llo \u2713\", \"two\""));
  EXPECT_EQ(ValueOf(View().ItemOf(window, QStringLiteral("VITRINE_TEST_COMPOUND"))), QStringLiteral("abc\u00e9"));
  QTreeWidgetItem* icon = View().ItemOf(window, QStringLiteral("_NET_WM_ICON"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ValueOf(icon), QStringLiteral("2 icons: 2 x 2, 1 x 1"));
  ASSERT_EQ(icon->childCount(), 2);
  EXPECT_EQ(icon->child(0)->icon(0).pixmap(2, 2).toImage().pixel(0, 0), 0xffff0000u);
}

TEST_F(WindowPropertiesTest, ChangesAreShownAndMarked) {
  const xcb_window_t window = Shown(testing::Pattern(60, 40, 3), /*managed=*/true);
  const xcb_window_t frame = client_.Parent(window);
  SetLongs(window, "VITRINE_TEST_COUNT", "CARDINAL", {1});
  SetLongs(window, "VITRINE_TEST_GOES", "CARDINAL", {1});
  ASSERT_TRUE(client_.Sync());
  Details();
  Select(window);
  WindowPropertiesView& view = View();
  ASSERT_EQ(ValueOf(view.ItemOf(window, QStringLiteral("VITRINE_TEST_COUNT"))), QStringLiteral("1"));
  EXPECT_FALSE(WindowPropertiesView::Marked(*view.ItemOf(window, QStringLiteral("VITRINE_TEST_COUNT"))));

  // Changed, new, deleted; on the frame too; a text with a line feed shown
  // as a title is; a value longer than the read's bound cut with its length.
  SetLongs(window, "VITRINE_TEST_COUNT", "CARDINAL", {2});
  SetText(window, "VITRINE_TEST_NEW", "UTF8_STRING", "two\nlines");
  xcb_delete_property(client_.get(), window, Atom("VITRINE_TEST_GOES"));
  SetLongs(frame, "VITRINE_TEST_ON_FRAME", "CARDINAL", {7});
  const std::string huge(2 * 1024 * 1024, 'x');
  SetText(window, "VITRINE_TEST_HUGE", "VITRINE_TEST_TYPE", huge);
  ASSERT_TRUE(client_.Sync());
  ASSERT_TRUE(WaitFor([&] { return view.ItemOf(window, QStringLiteral("VITRINE_TEST_HUGE")) != nullptr; }));
  const struct {
    xcb_window_t window;
    const char* name;
    QString value;
  } changed[] = {
      {window, "VITRINE_TEST_COUNT", QStringLiteral("2")},
      {window, "VITRINE_TEST_NEW", QStringLiteral("two\uFFFDlines")},
      {frame, "VITRINE_TEST_ON_FRAME", QStringLiteral("7")},
  };
  for (const auto& c : changed) {
    QTreeWidgetItem* item = view.ItemOf(c.window, QString::fromLatin1(c.name));
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(ValueOf(item), c.value) << c.name;
    EXPECT_TRUE(WindowPropertiesView::Marked(*item)) << c.name;
  }
  EXPECT_EQ(view.ItemOf(window, QStringLiteral("VITRINE_TEST_GOES")), nullptr);
  const QString hugeValue = ValueOf(view.ItemOf(window, QStringLiteral("VITRINE_TEST_HUGE")));
  EXPECT_TRUE(hugeValue.endsWith(QStringLiteral("(2097152 bytes)"))) << hugeValue.toStdString();
  EXPECT_LT(hugeValue.size(), 1000);
  // The copy says the value was read in part.
  EXPECT_NE(view.PropertiesText(window).indexOf(QStringLiteral("(cut: 1048576 of 2097152 bytes read)")), -1);

  // The mark goes after a moment.
  QTreeWidgetItem* count = view.ItemOf(window, QStringLiteral("VITRINE_TEST_COUNT"));
  EXPECT_TRUE(WaitFor([&] { return !WindowPropertiesView::Marked(*count); }));

  // What the changes left is what the server has, in its order.
  xcb_delete_property(client_.get(), window, Atom("VITRINE_TEST_HUGE"));
  ASSERT_TRUE(client_.Sync());
  ASSERT_TRUE(WaitFor([&] { return view.ItemOf(window, QStringLiteral("VITRINE_TEST_HUGE")) == nullptr; }));
  ExpectAsXprop(window);
  ExpectAsXprop(frame);
  const QTreeWidgetItem* section = view.PropertiesTree->topLevelItem(0);
  EXPECT_EQ(section->text(0),
            QStringLiteral("Window 0x%1: %2 properties").arg(window, 0, 16).arg(section->childCount()));
}

TEST_F(WindowPropertiesTest, AClickedHandleSelectsItsWindow) {
  const xcb_window_t peer = Shown(testing::Pattern(40, 30, 4), /*managed=*/true);
  const xcb_window_t window = Shown(testing::Pattern(60, 40, 5), /*managed=*/true);
  SetLongs(window, "VITRINE_TEST_PEER", "WINDOW", {peer});
  ASSERT_TRUE(client_.Sync());
  TWindowDetailsForm& details = Details();
  Select(window);
  QTreeWidget& tree = *View().PropertiesTree;
  QTreeWidgetItem* item = View().ItemOf(window, QStringLiteral("VITRINE_TEST_PEER"));
  ASSERT_NE(item, nullptr);
  tree.scrollToItem(item);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&details));
  details.raise();
  ASSERT_TRUE(WindowManagerCaughtUp());
  const QRect row = tree.visualItemRect(item);
  const QPoint local(tree.header()->sectionViewportPosition(3) + 8, row.center().y());
  const QPoint screen = OnScreen(*tree.viewport(), local);

  testing::RealUser user;
  ASSERT_TRUE(user.Ok());
  user.Click(client_.Root(), screen.x(), screen.y());
  user.Sync();
  EXPECT_TRUE(WaitFor([&] { return form_->SelectedHandle == peer; }));
  EXPECT_EQ(form_->TreeView1->Selected(), NodeOf(peer));
  EXPECT_TRUE(user.LetGo());
}

}  // namespace
}  // namespace vitrine
