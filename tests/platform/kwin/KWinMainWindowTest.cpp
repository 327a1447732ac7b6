// The main window on a Plasma Wayland session (scripts/with-kwin): its tree
// against KWin's own list, GRAB pressed through the X server on native
// Wayland windows and on an Xwayland one, a minimised window's notice
// within the bound, and Follow Desktop hearing a new native window.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/DesktopNotice.h"
#include "app/FollowDesktop.h"
#include "app/Main.h"
#include "platform/kwin/KWinDesktop.h"
#include "platform/qt/Application.h"
#include "platform/qt/DesignStyle.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"
#include "tests/platform/kwin/FakeInput.h"
#include "tests/platform/kwin/KWinControl.h"
#include "tests/support/Patterns.h"
#include "tests/support/RealUser.h"
#include "windows/WindowDetails.h"

namespace vitrine::testing {
namespace {

// Drawn from the bottom up: "covered" lies under "cover"; "half-off" has
// half of its width beyond the right edge of the 1280x800 screen,
// "off-screen" all of it. The main window takes the screen's top
// (kMainWindow: as wide as the screen, so that GRAB is on it), clear of
// them all.
const std::vector<PatternClient> kClients{
    {"uncovered", "wayland", 200, 150, 11, 40, 480},  {"covered", "wayland", 240, 180, 12, 300, 480},
    {"cover", "wayland", 200, 120, 13, 360, 540},     {"half-off", "wayland", 240, 160, 14, 1280 - 120, 500},
    {"xwayland", "xcb", 180, 140, 15, 700, 480},      {"minimised", "wayland", 100, 80, 16, 900, 600, true},
    {"off-screen", "wayland", 80, 60, 17, 1300, 200},
};
const QRect kMainWindow(0, 0, 1280, 440);

const PatternClient& ClientNamed(const std::string& title) {
  for (const PatternClient& client : kClients) {
    if (title == client.title) return client;
  }
  return kClients.front();
}

std::vector<std::unique_ptr<StartedProgram>>& Clients() {
  static std::vector<std::unique_ptr<StartedProgram>> clients;
  return clients;
}

// KWin's own list, by the test's own script: caption and whether native.
struct Listed {
  std::string caption;
  bool native;
  std::string name;  // a native window's: the first group of KWin's uuid, in braces
};

std::vector<Listed> KWinsOwnList() {
  // A line a window: "n" or "x", the uuid's first group, the caption.
  const std::string text = RunKWinScript(R"JS(
    var list = workspace.clientList(), out = [];
    for (var i = 0; i < list.length; i++) {
      out.push((list[i].windowId ? "x " : "n ") + String(list[i].internalId).substr(1, 8) + " " + list[i].caption);
    }
    done(out.join("\n"));)JS");
  std::vector<Listed> listed;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end - at > 11) {
      listed.push_back({text.substr(at + 11, end - at - 11), text[at] == 'n', "{" + text.substr(at + 2, 8) + "}"});
    }
    at = end + 1;
  }
  return listed;
}

class KWinMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Clients().empty()) Clients() = StartPlacedClients(kClients);
    ASSERT_EQ(Clients().size(), kClients.size()) << "the clients did not start";
    X11DesktopOpening x11 = OpenX11Desktop(nullptr, nullptr);
    ASSERT_TRUE(x11.desktop) << x11.error;
    kwin::KWinDesktopOpening opening = kwin::OpenKWinDesktop(x11.desktop, [this](const std::string& sentence) {
      notices_.push_back(sentence);
      if (form_) ShowDesktopNotice(*form_, sentence);
    });
    ASSERT_TRUE(opening.desktop) << opening.error;
    desktop_ = std::move(opening.desktop);
    form_ = std::make_unique<TChooseForm>(*desktop_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // The first show places the window by its design; KWin puts it where
    // the test wants it (its client area at kMainWindow) and activates it,
    // and the program's activation rebuilds the tree.
    const std::string place =
        "var want = {x: " + std::to_string(kMainWindow.x()) + ", y: " + std::to_string(kMainWindow.y()) +
        ", width: " + std::to_string(kMainWindow.width()) + ", height: " + std::to_string(kMainWindow.height()) + "};";
    ASSERT_EQ(RunKWinScript(place + R"JS(
      var list = workspace.clientList(), n = 0;
      for (var i = 0; i < list.length; i++) {
        var c = list[i];
        if (c.caption.indexOf("Choose a window from") !== 0) continue;
        var f = c.frameGeometry, g = c.bufferGeometry;
        c.frameGeometry = { x: want.x - (g.x - f.x), y: want.y - (g.y - f.y),
                            width: want.width + (f.width - g.width), height: want.height + (f.height - g.height) };
        workspace.activeClient = c;
        n++;
      }
      done(n);)JS"),
              "1");
    // Qt hears of the new size, and lays the controls out by it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form_->size() == kMainWindow.size(); }, 10000))
        << form_->width() << "x" << form_->height();
    ASSERT_TRUE(QTest::qWaitFor([] { return Application().Active(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Tree().Count() > 0; }, 10000));
  }

  void TearDown() override {
    form_.reset();
    desktop_.reset();
    Application().OnActivate = {};
    Application().OnDeactivate = {};
  }

  const TreeNodes& Tree() const { return form_->TreeView1->Items(); }

  // The node captioned `caption`, kNone when the tree has none. Runs of
  // white space count as one: KWin's captions have them so.
  TreeNodes::NodeId NodeCaptioned(const std::string& caption) const {
    const QString wanted = QString::fromStdString(caption).simplified();
    for (TreeNodes::NodeId node = 0; static_cast<std::size_t>(node) < Tree().Count(); ++node) {
      if (QString::fromStdString(Tree().Caption(node)).simplified() == wanted) return node;
    }
    return TreeNodes::kNone;
  }

  // A click of a person at `local` of `widget`, through the X server.
  void ClickOn(QWidget& widget, QPoint local) {
    QWidget& top = *widget.window();
    const QPoint at = widget.mapTo(&top, local);
    user_.Click(static_cast<xcb_window_t>(top.winId()), at.x(), at.y());
    user_.Sync();
  }

  // Selects the node by a click on its row (scrolled into view first),
  // then presses GRAB; waits until the program has handled both.
  void SelectAndGrab(TreeNodes::NodeId node) {
    TreeView& tree = *form_->TreeView1;
    tree.SetSelected(TreeNodes::kNone);
    tree.SetSelected(node);
    tree.SetSelected(TreeNodes::kNone);
    QSignalSpy changed(&tree, &TreeView::Change);
    ClickOn(*tree.viewport(), tree.NodeRect(node).center());
    ASSERT_TRUE(changed.wait(5000) || changed.count() > 0) << "the click on the row reached no tree";
    ASSERT_EQ(tree.Selected(), node);
    QSignalSpy pressed(form_->cyBitBtn1, &QAbstractButton::clicked);
    ClickOn(*form_->cyBitBtn1, form_->cyBitBtn1->rect().center());
    ASSERT_TRUE(pressed.wait(10000) || pressed.count() > 0) << "the press of GRAB reached no button";
  }

  RealUser user_;
  std::vector<std::string> notices_;
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<TChooseForm> form_;
};

TEST_F(KWinMainWindow, TheTreeListsEveryWindowKWinLists) {
  // Hidden windows too: the minimised one.
  QSignalSpy rebuilt(form_->TreeView1, &TreeView::Painted);
  ClickOn(*form_->Visible, QPoint(8, form_->Visible->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([this] { return form_->Visible->isChecked(); }, 5000));
  const std::vector<Listed> listed = KWinsOwnList();
  ASSERT_GE(listed.size(), kClients.size() + 1) << "KWin lists the clients and the main window";
  // The clients are of the platforms asked for.
  for (const PatternClient& client : kClients) {
    for (const Listed& window : listed) {
      if (window.caption == client.title) {
        EXPECT_EQ(window.native, std::string(client.platform) == "wayland") << client.title;
      }
    }
  }
  for (const Listed& window : listed) {
    SCOPED_TRACE(window.caption);
    const TreeNodes::NodeId node = NodeCaptioned(window.caption);
    ASSERT_NE(node, TreeNodes::kNone);
    // A native window is a top-level row without children.
    if (window.native) {
      EXPECT_EQ(Tree().Level(node), 0);
      EXPECT_EQ(Tree().FirstChild(node), TreeNodes::kNone);
    }
  }
  // With "ShowHandls" a native window's caption starts with its name.
  form_->Handls->click();
  for (const Listed& window : listed) {
    if (window.native) {
      EXPECT_NE(NodeCaptioned(window.name + "  " + window.caption), TreeNodes::kNone) << window.name;
    }
  }
  form_->Handls->click();
  // Shown ones only, with the option unticked again.
  ClickOn(*form_->Visible, QPoint(8, form_->Visible->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !form_->Visible->isChecked(); }, 5000));
  EXPECT_EQ(NodeCaptioned("minimised"), TreeNodes::kNone);
  EXPECT_NE(NodeCaptioned("off-screen"), TreeNodes::kNone) << "off the screen is still shown, as on X11";
}

class KWinGrab : public KWinMainWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(KWinGrab, IsTheClientAreaExactly) {
  const PatternClient& client = ClientNamed(GetParam());
  const TreeNodes::NodeId node = NodeCaptioned(client.title);
  ASSERT_NE(node, TreeNodes::kNone);
  ASSERT_NO_FATAL_FAILURE(SelectAndGrab(node));
  EXPECT_FALSE(form_->Label6->isVisibleTo(form_.get()));
  const Bitmap32& picture = form_->ImgView321->Bitmap();
  ASSERT_EQ(picture.Width(), client.width);
  ASSERT_EQ(picture.Height(), client.height);
  EXPECT_TRUE(picture == Pattern(client.width, client.height, client.seed));
  EXPECT_TRUE(notices_.empty());
  // A native window's labels show its name where an X window's show its
  // handle's numbers.
  for (const Listed& window : KWinsOwnList()) {
    if (window.caption != client.title) continue;
    if (window.native) {
      EXPECT_EQ(form_->Label4->text().toStdString(), window.name);
      EXPECT_EQ(form_->Label3->text().toStdString(), "");
    } else {
      EXPECT_EQ(form_->Label3->text().toStdString().rfind('$', 0), 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, KWinGrab, ::testing::Values("uncovered", "covered", "half-off", "xwayland"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST_F(KWinMainWindow, AMinimisedWindowGivesTheNoticeWithinTheBound) {
  form_->Visible->click();
  const TreeNodes::NodeId node = NodeCaptioned("minimised");
  ASSERT_NE(node, TreeNodes::kNone);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(SelectAndGrab(node));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_TRUE(form_->Label6->isVisibleTo(form_.get()));
  EXPECT_TRUE(form_->ImgView321->Bitmap().Empty());
}

// KWin answers for a window wholly off the screen when it has a picture of
// it still, else only once it is shown: the grab is then the picture, or
// the notice once the bound is over, never a wait beyond it.
TEST_F(KWinMainWindow, AWindowOffTheScreenIsWholeOrTheNoticeWithinTheBound) {
  const PatternClient& client = ClientNamed("off-screen");
  const TreeNodes::NodeId node = NodeCaptioned(client.title);
  ASSERT_NE(node, TreeNodes::kNone);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(SelectAndGrab(node));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  const Bitmap32& picture = form_->ImgView321->Bitmap();
  if (form_->Label6->isVisibleTo(form_.get())) {
    EXPECT_TRUE(picture.Empty());
  } else {
    EXPECT_TRUE(picture == Pattern(client.width, client.height, client.seed));
  }
}

TEST_F(KWinMainWindow, WindowDetailsOfANativeWindowAreKWinsFacts) {
  const PatternClient& client = ClientNamed("uncovered");
  const TreeNodes::NodeId node = NodeCaptioned(client.title);
  ASSERT_NE(node, TreeNodes::kNone);
  form_->TreeView1->SetSelected(node);
  form_->WindowDetails1->trigger();
  ASSERT_TRUE(form_->DetailsForm);
  const std::string text = form_->DetailsForm->DetailsText->toPlainText().toStdString();
  const std::string pid = std::to_string(Clients().front()->Pid());
  for (const std::string& line :
       {std::string("Title: \"uncovered\""), "Process id: " + pid, std::string("App id: \"kwin_pattern_client\""),
        "Position on the screen: " + std::to_string(client.left) + ", " + std::to_string(client.top),
        std::string("Size: 200 x 150 (client area, as grabbed)"), std::string("Shown: yes")}) {
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.rfind("Window: {", 0), 0u) << text;
}

// The crosshair pressed through Xwayland; KWin's own crosshair then takes
// the click, which only KWin hears (its fake input). The window picked is
// raised first: whatever the main window's place, it lies on top there.
TEST_F(KWinMainWindow, PickWindowSelectsTheNativeWindowKWinPicks) {
  const PatternClient& client = ClientNamed("uncovered");
  ASSERT_EQ(RunKWinScript(R"JS(
    var list = workspace.clientList(), n = 0;
    for (var i = 0; i < list.length; i++) if (list[i].caption === "uncovered") { workspace.activeClient = list[i]; n++; }
    done(n);)JS"),
            "1");
  ClickOn(*form_->SpeedButton3, form_->SpeedButton3->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([this] { return form_->PickRunning(); }, 5000));
  ASSERT_TRUE(KWinClickAt(client.left + client.width / 2, client.top + client.height / 2));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !form_->PickRunning(); }, 10000));
  const TreeNodes::NodeId selected = form_->TreeView1->Selected();
  ASSERT_NE(selected, TreeNodes::kNone);
  EXPECT_EQ(Tree().Caption(selected), client.title);
}

TEST_F(KWinMainWindow, FollowDesktopShowsNativeWindowsComeAndGo) {
  form_->FollowDesktop1->trigger();
  ASSERT_TRUE(form_->Follow && form_->Follow->Listening());
  const unsigned before = form_->Follow->Updates();
  StartedProgram client(VITRINE_PATTERN_CLIENT, {"QT_QPA_PLATFORM=wayland", "VITRINE_PATTERN=newcomer;64;48;21"}, true);
  ASSERT_TRUE(client.NextLineStartingWith("shown").has_value());
  // The walk that follows KWin's word of the new window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return NodeCaptioned("newcomer") != TreeNodes::kNone; }, 10000));
  EXPECT_GT(form_->Follow->Updates(), before);
  EXPECT_EQ(Tree().Level(NodeCaptioned("newcomer")), 0);
  // Minimised it is not shown, and the tree lists shown windows only.
  ASSERT_EQ(RunKWinScript(R"JS(
    var list = workspace.clientList(), n = 0;
    for (var i = 0; i < list.length; i++) if (list[i].caption === "newcomer") { list[i].minimized = true; n++; }
    done(n);)JS"),
            "1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return NodeCaptioned("newcomer") == TreeNodes::kNone; }, 10000));
  // Restored, and then gone with its program.
  ASSERT_EQ(RunKWinScript(R"JS(
    var list = workspace.clientList(), n = 0;
    for (var i = 0; i < list.length; i++) if (list[i].caption === "newcomer") { list[i].minimized = false; n++; }
    done(n);)JS"),
            "1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return NodeCaptioned("newcomer") != TreeNodes::kNone; }, 10000));
  ::kill(client.Pid(), SIGTERM);
  int status = 0;
  ASSERT_TRUE(client.WaitForEnd(status, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return NodeCaptioned("newcomer") == TreeNodes::kNone; }, 10000));
}

// Standard error into a file of the test's while it lives.
class CapturedErrors {
 public:
  CapturedErrors() : path_(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/stderr.txt") {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~CapturedErrors() { Restore(); }
  // What was written, with standard error given back.
  std::string Text() {
    Restore();
    std::string text;
    if (std::FILE* file = std::fopen(path_.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
      std::fclose(file);
    }
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// Run in a session where no desktop entry grants this executable KWin's
// window pictures: the refusal is said once, however often GRAB is
// pressed, on standard error and in the status bar, and each grab gives
// the notice.
TEST_F(KWinMainWindow, RefusedPicturesAreSaidOnceInTheStatusBarAndOnStandardError) {
  const TreeNodes::NodeId node = NodeCaptioned("uncovered");
  ASSERT_NE(node, TreeNodes::kNone);
  CapturedErrors errors;
  for (int press = 0; press < 2; ++press) {
    ASSERT_NO_FATAL_FAILURE(SelectAndGrab(node));
    EXPECT_TRUE(form_->Label6->isVisibleTo(form_.get())) << press;
  }
  const std::string said = errors.Text();
  ASSERT_EQ(notices_.size(), 1u);
  const std::string& refusal = notices_.front();
  EXPECT_NE(refusal.find("KWin refuses window pictures to " + std::string(VITRINE_THIS_TEST)), std::string::npos);
  EXPECT_NE(refusal.find("X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"), std::string::npos);
  EXPECT_EQ(said, "vitrine: " + refusal + "\n");
  EXPECT_EQ(form_->StatusBar1->PanelText(1).toStdString(), refusal);
  EXPECT_EQ(form_->StatusBar1->TipText(1).toStdString(), refusal);
  // The selection's caption stays where the selection put it.
  EXPECT_EQ(form_->StatusBar1->PanelText(0).toStdString(), "uncovered");
}

}  // namespace
}  // namespace vitrine::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // The program is an X client of Xwayland, as it runs on this session. Said
  // on its command line: the clients it starts choose their own platforms
  // by the environment.
  char platform[] = "-platform";
  char xcb[] = "xcb";
  char* arguments[] = {argv[0], platform, xcb, nullptr};
  int count = 3;
  QApplication application(count, arguments);
  vitrine::UseDesignStyle();
  const int status = RUN_ALL_TESTS();
  vitrine::testing::Clients().clear();
  return status;
}
