// Finding a window on the real main window through the X server: picking it
// on the screen with the pointer, typing in the tree, the find box, and the
// details window checked against xwininfo.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/Patterns.h"
#include "windows/FindWindow.h"
#include "windows/WindowDetails.h"

namespace vitrine {
namespace {

using testing::MainWindowFixture;
using NodeId = TreeNodes::NodeId;

// A framed window with a titled child and an untitled one inside it, and an
// untitled override-redirect window that no tree with "Main" unticked
// lists.
class FindWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    framed_ = Shown(testing::Pattern(240, 160, 1), /*managed=*/true);
    child_ = Child(framed_, 20, 30, 80, 60, "Kappa child");
    plain_ = Child(framed_, 140, 30, 60, 60, "");
    bare_ = client_.Create(testing::TestClient::WindowSpec{.x = 1500, .y = 40, .width = 90, .height = 70});
    ASSERT_TRUE(client_.MapAndWait(bare_));
    form_->RefreshClick();
    ASSERT_NE(NodeOf(child_), TreeNodes::kNone);
  }

  void TearDown() override {
    EXPECT_TRUE(PointerFree()) << "the pick still holds the pointer";
    MainWindowFixture::TearDown();
  }

  xcb_window_t Child(xcb_window_t parent, int x, int y, int width, int height, const std::string& title) {
    const xcb_window_t window = client_.Create(
        testing::TestClient::WindowSpec{.x = x, .y = y, .width = width, .height = height, .parent = parent});
    if (!title.empty()) client_.SetNetWmName(window, title);
    EXPECT_TRUE(client_.MapAndWait(window));
    return window;
  }

  // Screen pixels of a point of `window`.
  QPoint At(xcb_window_t window, int x, int y) { return ServerPosition(window) + QPoint(x, y); }

  // Whether another client can take the pointer now, as it can once the
  // pick has let go.
  bool PointerFree() {
    xcb_connection_t* c = client_.get();
    std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, client_.Root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return free;
  }

  // Starts a pick, holds the pointer there, and lets `act` end it.
  void Pick(const std::function<void()>& act) {
    form_->PickWindow1->trigger();
    ASSERT_TRUE(form_->PickRunning());
    ASSERT_FALSE(PointerFree()) << "the pick does not hold the pointer";
    act();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->PickRunning(); })) << "the pick did not end";
  }

  std::string Label4() const { return form_->Label4->text().toStdString(); }

  xcb_window_t framed_ = 0;
  xcb_window_t child_ = 0;
  xcb_window_t plain_ = 0;
  xcb_window_t bare_ = 0;
};

TEST_F(FindWindowTest, PickSelectsTheWindowUnderThePointerAsAClickOnItsRowWould) {
  struct Case {
    const char* name;
    std::function<QPoint()> where;
    std::vector<std::string> click;  // xdotool's words
    std::function<xcb_window_t()> expected;
  };
  const std::vector<Case> cases = {
      {"on a child window", [this] { return At(child_, 40, 30); }, {"click", "1"}, [this] { return child_; }},
      {"on the client area of a framed window",
       [this] { return At(framed_, 120, 130); },
       {"click", "1"},
       [this] { return framed_; }},
      {"on the frame's title bar", [this] { return At(framed_, 100, -8); }, {"click", "1"}, [this] { return framed_; }},
      {"with Shift on a child: its top-level window",
       [this] { return At(child_, 40, 30); },
       {"keydown", "shift", "click", "1", "keyup", "shift"},
       [this] { return framed_; }},
      {"on an unlisted child: the deepest listed window",
       [this] { return At(plain_, 30, 30); },
       {"click", "1"},
       [this] { return framed_; }},
      {"over the outline at a window's edge: the window below",
       [this] { return At(child_, 1, 1); },
       {"click", "1"},
       [this] { return child_; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_->TreeView1->SetSelected(TreeNodes::kNone);
    form_->SelectedHandle = 0;
    Pick([&] {
      // Over the child first, so the outline stands around it.
      ASSERT_TRUE(PointerTo(At(child_, 30, 20)));
      ASSERT_TRUE(PointerTo(c.where()));
      ASSERT_TRUE(Xdo(c.click));
    });
    const xcb_window_t expected = c.expected();
    EXPECT_EQ(form_->SelectedHandle, expected);
    EXPECT_EQ(form_->TreeView1->Selected(), NodeOf(expected));
    EXPECT_EQ(Label4(), HandleDecimal(expected));
    EXPECT_TRUE(PointerFree());
  }
}

TEST_F(FindWindowTest, PickOfAnUnlistedWindowShowsItAndSaysItIsNotListed) {
  // Ctrl+P on the main window, as a person starts it.
  ASSERT_TRUE(ActivateMain());
  ASSERT_TRUE(Xdo({"key", "ctrl+p"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->PickRunning(); }));
  ASSERT_TRUE(PointerTo(At(bare_, 45, 35)));
  ASSERT_TRUE(Xdo({"click", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->PickRunning(); }));
  EXPECT_EQ(form_->SelectedHandle, bare_);
  EXPECT_EQ(form_->TreeView1->Selected(), TreeNodes::kNone);
  EXPECT_EQ(Label4(), HandleDecimal(bare_));
  EXPECT_EQ(form_->Label3->text().toStdString(), "$" + HandleHex(bare_));
  EXPECT_TRUE(form_->StatusBar1->PanelText(0).contains(QStringLiteral("not listed with the current tree options")))
      << form_->StatusBar1->PanelText(0).toStdString();
}

TEST_F(FindWindowTest, PickEndsWithNothingChangedOnEscapeARightClickOrAVanishedWindow) {
  form_->TreeView1->SetSelected(NodeOf(framed_));
  const HWND before = form_->SelectedHandle;
  Pick([&] {
    ASSERT_TRUE(PointerTo(At(child_, 30, 20)));
    ASSERT_TRUE(Xdo({"key", "Escape"}));
  });
  EXPECT_EQ(form_->SelectedHandle, before);
  EXPECT_TRUE(PointerFree());
  Pick([&] {
    ASSERT_TRUE(PointerTo(At(child_, 30, 20)));
    ASSERT_TRUE(Xdo({"click", "3"}));
  });
  EXPECT_EQ(form_->SelectedHandle, before);
  EXPECT_TRUE(PointerFree());
  // The outlined window goes away under the pointer: the click finds what
  // is there now.
  form_->TreeView1->SetSelected(TreeNodes::kNone);
  Pick([&] {
    ASSERT_TRUE(PointerTo(At(child_, 30, 20)));
    client_.Destroy(child_);
    ASSERT_TRUE(Xdo({"click", "1"}));
  });
  EXPECT_EQ(form_->SelectedHandle, framed_);
}

TEST_F(FindWindowTest, TypingInTheTreeSelectsTheNextRowStartingWithTheText) {
  const xcb_window_t lambda =
      client_.Create(testing::TestClient::WindowSpec{.x = 1500, .y = 300, .width = 40, .height = 30});
  client_.SetNetWmName(lambda, "Lambda window");
  ASSERT_TRUE(client_.MapAndWait(lambda));
  form_->RefreshClick();
  form_->TreeView1->SetSelected(TreeNodes::kNone);
  ASSERT_TRUE(ActivateMain());
  form_->TreeView1->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->TreeView1->hasFocus(); }));
  // Rows open to view are searched, as in list views.
  form_->SpeedButton1Click();
  // Through the keyboard of the server.
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "ka"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->SelectedHandle == child_; }));
  EXPECT_EQ(form_->TreeView1->Selected(), NodeOf(child_));
  // The tree's focus coming back starts a new text; its keys go on with
  // it, in any case.
  form_->TreeView1->clearFocus();
  form_->TreeView1->setFocus();
  QTest::keyClicks(form_->TreeView1, QStringLiteral("LAMB"));
  EXPECT_EQ(form_->SelectedHandle, lambda);
  // A text no caption starts with leaves the selection.
  QTest::keyClicks(form_->TreeView1, QStringLiteral("zzq"));
  EXPECT_EQ(form_->SelectedHandle, lambda);
}

}  // namespace
}  // namespace vitrine

namespace vitrine {
namespace {

// The find box over windows whose class and process id are set.
TEST_F(FindWindowTest, FindBoxFindsByEachKindOfKeyInTreeOrder) {
  xcb_connection_t* c = client_.get();
  const std::string wmClass("kappaapp\0KappaClass\0", 20);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, framed_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  const std::uint32_t pid = 4242420;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, framed_, client_.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  form_->RefreshClick();

  // Ctrl+F, the text and Enter through the server's keyboard.
  ASSERT_TRUE(ActivateMain());
  ASSERT_TRUE(Xdo({"key", "ctrl+f"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FindForm && form_->FindForm->FindText->hasFocus(); }));
  TFindWindowForm& box = *form_->FindForm;
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "KAPPA C"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.FindText->text() == QStringLiteral("KAPPA C"); }));
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->SelectedHandle == child_; }));
  EXPECT_EQ(form_->TreeView1->Selected(), NodeOf(child_));
  const std::size_t nodesBefore = form_->TreeView1->Items().Count();
  const unsigned generation = form_->TreeView1->ItemsGeneration();

  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", framed_);
  struct Case {
    std::string text;
    int matches;
    xcb_window_t first;
  };
  const std::vector<Case> cases = {
      {"kappa", 2, framed_},  // "Kappa child" and the framed window's class
      {std::to_string(child_), 1, child_},
      {"$" + HandleHex(child_), 1, child_},
      {hex, 1, framed_},
      {"KAPPAAPP", 1, framed_},
      {"kappaclass", 1, framed_},
      {std::to_string(pid), 1, framed_},
      {"no such window anywhere", 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    form_->TreeView1->SetSelected(TreeNodes::kNone);
    form_->SelectedHandle = 0;
    box.FindText->setText(QString::fromStdString(k.text));
    const QString expected = k.matches == 0   ? QStringLiteral("No window matches")
                             : k.matches == 1 ? QStringLiteral("1 window matches")
                                              : QStringLiteral("%1 windows match").arg(k.matches);
    EXPECT_EQ(box.CountLabel->text(), expected);
    box.FindNext(true);
    EXPECT_EQ(form_->SelectedHandle, k.first);
  }
  // F3 and Shift+F3 step through the matches in tree order, round the end.
  box.FindText->setText(QStringLiteral("kappa"));
  form_->TreeView1->SetSelected(TreeNodes::kNone);
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box.isActiveWindow(); }));
  std::vector<HWND> seen;
  for (const char* key : {"F3", "F3", "F3", "shift+F3"}) {
    const HWND before = form_->SelectedHandle;
    ASSERT_TRUE(Xdo({"key", key}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->SelectedHandle != before; })) << key;
    seen.push_back(form_->SelectedHandle);
  }
  EXPECT_EQ(seen, (std::vector<HWND>{framed_, child_, framed_, child_}));
  // The box searched the tree as it stood, and going back from it to the
  // main window rebuilds nothing either.
  ASSERT_TRUE(ActivateMain());
  EXPECT_EQ(form_->TreeView1->ItemsGeneration(), generation);
  EXPECT_EQ(form_->TreeView1->Items().Count(), nodesBefore);
  EXPECT_EQ(form_->SelectedHandle, child_);
}

// What xwininfo says of a window, by its field names.
std::map<std::string, std::string> Xwininfo(xcb_window_t window) {
  std::map<std::string, std::string> fields;
  const std::string command = "xwininfo -id " + std::to_string(window);
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return fields;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string text(line);
    const auto colon = text.find(':');
    if (colon == std::string::npos) continue;
    const auto first = text.find_first_not_of(' ');
    std::string value = text.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    fields[text.substr(first, colon - first)] = value;
  }
  pclose(out);
  return fields;
}

TEST_F(FindWindowTest, DetailsFollowTheSelectionAndAgreeWithXwininfo) {
  form_->WindowDetails1->trigger();
  ASSERT_TRUE(form_->DetailsForm);
  TWindowDetailsForm& details = *form_->DetailsForm;
  for (const xcb_window_t window : {framed_, bare_}) {
    SCOPED_TRACE(window);
    // A rebuild lists the override-redirect window only with "Main".
    form_->Main->setChecked(true);
    form_->RefreshClick();
    form_->TreeView1->SetSelected(NodeOf(window));
    ASSERT_EQ(form_->SelectedHandle, window);
    const std::string text = details.DetailsText->toPlainText().toStdString();
    const auto x = Xwininfo(window);
    ASSERT_FALSE(x.empty()) << "xwininfo said nothing";
    const auto has = [&](const std::string& fact) {
      EXPECT_NE(text.find(fact), std::string::npos) << fact << " not in:\n" << text;
    };
    has("Window: " + HandleDecimal(window));
    has("Position on the root: " + x.at("Absolute upper-left X") + ", " + x.at("Absolute upper-left Y"));
    has("Size: " + x.at("Width") + " x " + x.at("Height"));
    has("Border width: " + x.at("Border width"));
    has("Depth: " + x.at("Depth"));
    has("Map state: " + x.at("Map State"));
    has("Override-redirect: " + std::string(x.at("Override Redirect State") == "yes" ? "yes" : "no"));
    has("Class: " + x.at("Class"));
    has(std::string("Window manager client (WM_STATE): ") + (window == framed_ ? "yes" : "no"));
    if (window == framed_) has("Frame: " + HandleDecimal(client_.Parent(framed_)));
  }
  // Copy puts all of it on the clipboard; a vanished window says so.
  details.CopyButton->click();
  EXPECT_EQ(QApplication::clipboard()->text(), details.DetailsText->toPlainText());
  client_.Destroy(bare_);
  details.ShowWindow(bare_);
  EXPECT_NE(details.DetailsText->toPlainText().indexOf(QStringLiteral("no longer exists")), -1);
}

}  // namespace
}  // namespace vitrine
