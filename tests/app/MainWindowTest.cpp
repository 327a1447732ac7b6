#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/StatusPanelFit.h"
#include "inventory/HandleText.h"
#include "inventory/MyRecordObj.h"
#include "platform/base/Exceptions.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "tests/support/ErrorBoxWatcher.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/QtWindows.h"

namespace vitrine {
namespace {

using NodeId = TreeNodes::NodeId;
using testing::ErrorBoxWatcher;

// Titles carry the process id, so that nothing another run left on the server
// is taken for the test's own window.
const std::string kPid = std::to_string(getpid());
const std::string kTitled = "vitrine-test titled window " + kPid;
const std::string kHidden = "vitrine-test hidden window " + kPid;
const std::string kLong = "vitrine-test long " + kPid + " " + std::string(220, 'W');

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The program's main window on the test server, beside a client of its own:
// a managed, titled window with an untitled child, an untitled shown
// top-level window, a titled unmapped one and one with a long title.
class MainWindowTest : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok()) << "no X server on DISPLAY";
    titled_ = client_.Create({.width = 200, .height = 100, .managed = true});
    client_.SetNetWmName(titled_, kTitled);
    // Small enough to leave some of its parent to expose.
    child_ = client_.Create({.width = 20, .height = 10, .parent = titled_});
    client_.Map(child_);
    ASSERT_TRUE(client_.MapManaged(titled_));
    untitledTop_ = client_.Create({});
    client_.Map(untitledTop_);
    hidden_ = client_.Create({});
    client_.SetNetWmName(hidden_, kHidden);
    long_ = client_.Create({});
    client_.SetNetWmName(long_, kLong);
    client_.Map(long_);
    ASSERT_TRUE(client_.Sync());

    // The window manager focuses a new window unless another window was
    // focused more recently (the test's managed window was): the fixture
    // gives the focus as the user's click would. The first activation fills
    // the tree.
    ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
    ASSERT_TRUE(Listed(titled_)) << "the first activation's walk missed the test's window";
  }

  TreeNodes& Items() { return form_->TreeView1->Items(); }

  NodeId Find(const std::string& caption) {
    for (NodeId n = 0; Items().Valid(n); ++n) {
      if (Items().Caption(n) == caption) return n;
    }
    return TreeNodes::kNone;
  }

  // Clicks the node's caption in the tree, opening its ancestors first. The
  // click goes through the window, as the window system delivers it.
  void ClickNode(NodeId node, Qt::MouseButton button = Qt::LeftButton) {
    form_->SpeedButton1->click();
    TreeView* tree = form_->TreeView1;
    tree->SetSelected(TreeNodes::kNone);
    // Bring the row on screen without selecting it, then click it.
    QTest::keyClick(tree, Qt::Key_Home);
    while (!tree->viewport()->rect().contains(tree->NodeRect(node).center()) && tree->Selected() != node) {
      QTest::keyClick(tree, Qt::Key_Down);
    }
    const QPoint inWindow = tree->viewport()->mapTo(form_.get(), tree->NodeRect(node).center());
    QTest::mouseClick(form_->windowHandle(), button, {}, inWindow);
  }

  // In the tree as the last rebuild left it. The test has the display to
  // itself, so a window missing from one walk is a fault, not bad luck.
  bool Listed(const std::string& caption) { return Find(caption) != TreeNodes::kNone; }
  bool Listed(HWND window) { return NodeOf(window) != TreeNodes::kNone; }

  void ShowHandleLabels() {
    ASSERT_TRUE(Listed(titled_));
    form_->TreeView1->SetSelected(NodeOf(titled_));
    ASSERT_FALSE(form_->Label4->text().isEmpty());
  }

  xcb_window_t titled_ = 0, child_ = 0, untitledTop_ = 0, hidden_ = 0, long_ = 0;
};

TEST_F(MainWindowTest, StartsWithVersionTitleUntickedOptionsAndTitledWindowsByTitle) {
  EXPECT_TRUE(form_->windowTitle().endsWith(QStringLiteral("    Ver " VITRINE_PROGRAM_VERSION)))
      << form_->windowTitle().toStdString();
  EXPECT_TRUE(form_->windowTitle().startsWith(QStringLiteral("Choose a window from  LIST")));
  for (QCheckBox* box : {form_->Visible, form_->Handls, form_->Hex, form_->Main, form_->Chiled}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  }
  EXPECT_TRUE(Listed(titled_));
  EXPECT_EQ(NodeOf(child_), TreeNodes::kNone);
  EXPECT_EQ(NodeOf(untitledTop_), TreeNodes::kNone);
  EXPECT_EQ(NodeOf(hidden_), TreeNodes::kNone);
  // The program's own main window, with the version in its title.
  EXPECT_TRUE(Listed(form_->windowTitle().toStdString()));
  EXPECT_TRUE(form_->Label6->isHidden());
  EXPECT_EQ(form_->rgScaleMode->ItemIndex(), 0);
  EXPECT_EQ(form_->StatusBar1->PanelCount(), 2);
  EXPECT_TRUE(form_->StatusBar1->PanelText(0).isEmpty());
}

TEST_F(MainWindowTest, EveryOptionClickRebuildsWithItsCaptionsAndClearsTheLabels) {
  const std::string dec = HandleDecimal(titled_);
  const std::string hex = HandleHex(titled_);
  struct Step {
    QCheckBox* box;
    std::string expectCaption;
    HWND expectListed;
  };
  const Step steps[] = {
      {form_->Handls, dec + "  " + kTitled, 0},
      {form_->Hex, hex + "  " + kTitled, 0},
      {form_->Main, hex + "  " + kTitled, untitledTop_},
      {form_->Chiled, hex + "  " + kTitled, child_},
      {form_->Visible, HandleHex(hidden_) + "  " + kHidden, hidden_},
  };
  for (const Step& step : steps) {
    ShowHandleLabels();
    form_->Label3->setText(QStringLiteral("stale"));
    QTest::mouseClick(step.box, Qt::LeftButton, {}, QPoint(8, step.box->height() / 2));
    ASSERT_TRUE(step.box->isChecked()) << step.box->objectName().toStdString();
    EXPECT_TRUE(form_->Label4->text().isEmpty()) << step.box->objectName().toStdString();
    EXPECT_TRUE(form_->Label3->text().isEmpty());
    EXPECT_EQ(form_->TreeView1->Selected(), TreeNodes::kNone);
    EXPECT_TRUE(Listed(step.expectCaption)) << step.expectCaption;
    if (step.expectListed != 0) {
      EXPECT_TRUE(Listed(step.expectListed));
    }
  }
  // Untitled windows are captioned by their handle alone.
  ASSERT_TRUE(Listed(child_));
  EXPECT_EQ(Items().Caption(NodeOf(child_)), HandleHex(child_));
  // Unticking rebuilds too.
  QTest::mouseClick(form_->Visible, Qt::LeftButton, {}, QPoint(8, form_->Visible->height() / 2));
  EXPECT_EQ(NodeOf(hidden_), TreeNodes::kNone);
}

TEST_F(MainWindowTest, SelectionByMouseAndKeyboardShowsHandleFormsAndCaption) {
  ASSERT_TRUE(Listed(titled_));
  const NodeId node = NodeOf(titled_);
  ClickNode(node);
  ASSERT_EQ(form_->TreeView1->Selected(), node);
  EXPECT_EQ(form_->Label4->text().toStdString(), HandleDecimal(titled_));
  EXPECT_EQ(form_->Label3->text().toStdString(), "$" + HandleHex(titled_));
  EXPECT_EQ(form_->SelectedHandle, titled_);
  EXPECT_EQ(form_->StatusBar1->PanelText(0), Q(kTitled));

  QTest::keyClick(form_->TreeView1, Qt::Key_Up);
  const NodeId above = form_->TreeView1->Selected();
  ASSERT_NE(above, node);
  const HWND handle = static_cast<const MyRecordObj*>(Items().Data(above))->Handle;
  EXPECT_EQ(form_->SelectedHandle, handle);
  EXPECT_EQ(form_->Label4->text().toStdString(), HandleDecimal(handle));
  EXPECT_EQ(form_->StatusBar1->PanelText(0).toStdString(), Items().Caption(above));
}

// A window's title is shown as text: its layout controls cannot reorder
// or break the tree's row or the status panel.
TEST_F(MainWindowTest, TitlesShowLayoutControlsAsReplacementCharacters) {
  struct Title {
    std::string bytes;  // UTF-8, as _NET_WM_NAME carries it
    QString shown;
  };
  const QString tail = QStringLiteral(" ") + Q(kPid);
  const Title titles[] = {
      {"E2 invoice\u202Egpj.exe " + kPid, QStringLiteral("E2 invoice\uFFFDgpj.exe") + tail},
      {"two\nlines\u2067 " + kPid, QStringLiteral("two\uFFFDlines\uFFFD") + tail},
      {"del\x7F c1\u0085 " + kPid, QStringLiteral("del\uFFFD c1\uFFFD") + tail},
  };
  std::vector<xcb_window_t> windows;
  for (const Title& title : titles) {
    windows.push_back(client_.Create({}));
    client_.SetNetWmName(windows.back(), title.bytes);
    client_.Map(windows.back());
  }
  ASSERT_TRUE(client_.Sync());
  form_->RefreshClick();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Title& title = titles[i];
    ASSERT_TRUE(Listed(windows[i]));
    const NodeId node = NodeOf(windows[i]);
    EXPECT_EQ(Items().Caption(node), title.bytes);  // the record keeps the title as it is
    EXPECT_EQ(form_->TreeView1->ShownCaption(node), title.shown);
    ClickNode(node);
    ASSERT_EQ(form_->TreeView1->Selected(), node);
    EXPECT_EQ(form_->StatusBar1->PanelText(0), title.shown);
  }
}

TEST_F(MainWindowTest, RefreshBlanksLabelsButKeepsPanelAndSelectedHandle) {
  ShowHandleLabels();
  for (QAction* refresh : {form_->Refresh2, form_->Refresh1}) {
    refresh->trigger();
    EXPECT_TRUE(form_->Label4->text().isEmpty());
    EXPECT_TRUE(form_->Label3->text().isEmpty());
    EXPECT_EQ(form_->TreeView1->Selected(), TreeNodes::kNone);
    EXPECT_EQ(form_->SelectedHandle, titled_);
    EXPECT_EQ(form_->StatusBar1->PanelText(0), Q(kTitled));
    ShowHandleLabels();
  }
}

TEST_F(MainWindowTest, RightClickSelectsTheNodeBeforeThePopUpOpens) {
  ASSERT_TRUE(Listed(titled_));
  const NodeId node = NodeOf(titled_);
  NodeId selectedAtPopUp = TreeNodes::kNone;
  QString labelAtPopUp;
  QObject::connect(form_->PopupMenu1, &QMenu::aboutToShow, [&] {
    selectedAtPopUp = form_->TreeView1->Selected();
    labelAtPopUp = form_->Label4->text();
  });
  ClickNode(node, Qt::RightButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->PopupMenu1->isVisible(); }));
  EXPECT_EQ(selectedAtPopUp, node);
  EXPECT_EQ(labelAtPopUp.toStdString(), HandleDecimal(titled_));
  const QList<QAction*> actions = form_->PopupMenu1->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Grab"));
  EXPECT_TRUE(actions[1]->isSeparator());
  form_->PopupMenu1->close();
  // The pop-up is no window of the program's own: closing it rebuilds nothing.
  EXPECT_EQ(form_->TreeView1->Selected(), node);
}

TEST_F(MainWindowTest, StatusPanelCutsLongCaptionsAtThreeQuartersOfTheBar) {
  for (const int barWidth : {1294, 1001}) {
    form_->resize(barWidth, form_->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->StatusBar1->width() == barWidth; }));
    ASSERT_TRUE(Listed(kLong));
    ASSERT_TRUE(Listed(kTitled));
    form_->TreeView1->SetSelected(Find(kLong));
    EXPECT_EQ(form_->StatusBar1->PanelWidth(0), StatusPanelLimit(barWidth));
    EXPECT_EQ(form_->StatusBar1->TipText(0), Q(kLong));

    form_->TreeView1->SetSelected(Find(kTitled));
    const int textWidth = QFontMetrics(form_->StatusBar1->font()).horizontalAdvance(Q(kTitled));
    EXPECT_EQ(form_->StatusBar1->PanelWidth(0), textWidth + 2 * form_->StatusBar1->GetBorders()[1] + 2);
    EXPECT_TRUE(form_->StatusBar1->TipText(0).isEmpty());
  }
  // Panel 1 reaches the right end of the bar.
  EXPECT_EQ(form_->StatusBar1->PanelRect(1).right(), form_->StatusBar1->width() - 1);
}

TEST_F(MainWindowTest, ClosingAModalWindowOfTheProgramRebuildsTheTreeWithoutIt) {
  ShowHandleLabels();
  form_->Label6->show();
  QDialog dialog(form_.get());
  const std::string title = "vitrine-test modal window " + kPid;
  dialog.setWindowTitle(Q(title));
  dialog.setModal(true);
  bool dialogWasShown = false;
  QTimer::singleShot(0, &dialog, [&] {
    dialogWasShown = QTest::qWaitForWindowExposed(&dialog);
    dialog.accept();
  });
  dialog.exec();
  ASSERT_TRUE(dialogWasShown);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Label4->text().isEmpty(); }));
  EXPECT_TRUE(form_->Label3->text().isEmpty());
  EXPECT_TRUE(form_->Label6->isHidden());
  EXPECT_EQ(form_->TreeView1->Selected(), TreeNodes::kNone);
  EXPECT_EQ(form_->SelectedHandle, titled_);
  // The rebuild sees the desktop after the modal window has left the screen.
  EXPECT_FALSE(Listed(title));
  EXPECT_TRUE(Listed(titled_));
}

// The error box is modal too, but its closing is no activation: a failure
// leaves the window as its handler left it, and a failing rebuild cannot
// chain one box after another.
TEST_F(MainWindowTest, ClosingTheErrorBoxLeavesTheWindowAsTheHandlerLeftIt) {
  form_->Label6->show();
  const ErrorBoxWatcher boxes;  // answers each box once it has the focus
  // A rebuild that fails: the tree's deletion handler throws. It gives up
  // after a few tries, so that a chain of boxes ends and fails the test
  // instead of hanging it.
  auto deletion = std::move(Items().OnDeletion);
  int refusals = 0;
  Items().OnDeletion = [&](NodeId) {
    if (++refusals <= 3) throw Exception("Tree refused");
  };
  form_->Refresh2->trigger();
  // The box has closed. The focus comes back to the main window, the moment
  // a chained rebuild would open the next box: asked for, as a person would
  // click it, since a window manager's fallback after a quickly closed box
  // may leave the focus nowhere.
  EXPECT_TRUE(testing::Activate(*form_, client_));
  Items().OnDeletion = std::move(deletion);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(refusals, 1);
  EXPECT_FALSE(form_->Label6->isHidden());  // no activation hid it
}

TEST_F(MainWindowTest, ExpandAndCollapseButtonsOpenAndCloseEveryLevel) {
  form_->SpeedButton1->click();
  EXPECT_EQ(form_->TreeView1->VisibleRowCount(), static_cast<int>(Items().Count()));
  form_->SpeedButton2->click();
  EXPECT_EQ(form_->TreeView1->VisibleRowCount(), Items().RootCount());
}

TEST_F(MainWindowTest, ExitClosesTheWindowAsTheCloseButtonDoes) {
  QSignalSpy destroyed(form_.get(), &QObject::destroyed);
  form_->Exit1->trigger();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(MainWindowTest, MenusHoldTheirItemsInOrderWithoutShortcuts) {
  // The items that find windows come after the designed ones, behind a
  // separator, and only they have shortcuts.
  const QList<QAction*> finding = {
      form_->N6,           form_->PickWindow1,   form_->FindWindow1, form_->N7, form_->WindowDetails1,
      form_->WatchEvents1, form_->FollowDesktop1};
  const auto captions = [&](QMenu* menu) {
    QStringList list;
    for (QAction* a : menu->actions()) {
      if (finding.contains(a)) continue;
      list << (a->isSeparator() ? QStringLiteral("-") : a->text());
      EXPECT_TRUE(a->shortcut().isEmpty());
    }
    return list.join(QLatin1Char('|'));
  };
  EXPECT_EQ(captions(form_->SaveBMP1),
            QStringLiteral("To BMP|To JPG|-|Partial BMP|Partial JPG|-|To PNG|Partial PNG|-|Exit"));
  EXPECT_EQ(captions(form_->View1), QStringLiteral("Floating Image|-|Image Area"));
  EXPECT_EQ(captions(form_->Utils1), QStringLiteral("Grab|Send To ClipBoard|Partial To ClipBoard|Picture Viewer"));
  EXPECT_EQ(form_->View1->actions().mid(3),
            (QList<QAction*>{form_->N7, form_->WindowDetails1, form_->WatchEvents1, form_->FollowDesktop1}));
  EXPECT_TRUE(form_->FollowDesktop1->isCheckable());
  EXPECT_FALSE(form_->FollowDesktop1->isChecked());
  EXPECT_EQ(form_->Utils1->actions().mid(4), (QList<QAction*>{form_->N6, form_->PickWindow1, form_->FindWindow1}));
  EXPECT_EQ(form_->PickWindow1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(form_->FindWindow1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(captions(form_->Refresh), QStringLiteral("Refresh"));
  EXPECT_EQ(captions(form_->About), QStringLiteral("Help|About"));
  EXPECT_EQ(captions(form_->PopupMenu1), QStringLiteral("Grab|-|Refresh|Floating Image|Image Area"));
  QStringList titles;
  for (QAction* a : form_->MainMenu1->actions()) titles << a->text();
  EXPECT_EQ(titles.join(QLatin1Char('|')), QStringLiteral("Save File|View|Utils|Refresh|About"));
}

}  // namespace
}  // namespace vitrine
