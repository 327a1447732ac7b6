#include "platform/qt/TreeView.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "inventory/MyRecordObj.h"
#include "inventory/WindowTreeBuilder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/VclFont.h"
#include "tests/support/FakeDesktop.h"

namespace vitrine {
namespace {

using NodeId = TreeNodes::NodeId;

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.resize(400, 300);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }

  void Fill(FakeDesktop& desktop, const TreeOptions& options = {}) {
    ShowWindowTree(WindowTreeBuilder(desktop).BuildWindowTree(0, options), view_.Items());
  }

  // Waits for the next paint of the rows.
  bool Painted() {
    QSignalSpy painted(&view_, &TreeView::Painted);
    view_.viewport()->update();
    return painted.wait(5000);
  }

  TreeView view_;
};

TEST_F(TreeViewTest, NestTenThousandDeepFillsExpandsCollapsesAndClears) {
  constexpr int kDepth = 10000;
  FakeDesktop desktop;
  HWND parent = 0;
  for (int i = 0; i < kDepth; ++i) parent = desktop.Add(parent, "level " + std::to_string(i));
  int deleted = 0;
  view_.Items().OnDeletion = [&](NodeId node) {
    view_.Items().TakeData(node).reset();
    ++deleted;
  };

  Fill(desktop);
  ASSERT_EQ(view_.Items().Count(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(view_.VisibleRowCount(), 1);

  view_.FullExpand();
  EXPECT_EQ(view_.VisibleRowCount(), kDepth);
  ASSERT_TRUE(Painted());
  // The deepest node: selecting it scrolls down and across to it.
  QTest::keyClick(&view_, Qt::Key_End);
  const NodeId deepest = view_.Selected();
  ASSERT_NE(deepest, TreeNodes::kNone);
  EXPECT_EQ(view_.Items().Level(deepest), kDepth - 1);
  EXPECT_GT(view_.horizontalScrollBar()->value(), 0);
  EXPECT_TRUE(view_.viewport()->rect().intersects(view_.NodeRect(deepest)));
  ASSERT_TRUE(Painted());

  view_.FullCollapse();
  EXPECT_EQ(view_.VisibleRowCount(), 1);
  EXPECT_EQ(view_.Selected(), view_.Items().FirstRoot());
  ASSERT_TRUE(Painted());

  view_.FullExpand();
  view_.Items().Clear();
  EXPECT_EQ(deleted, kDepth);
  EXPECT_EQ(view_.VisibleRowCount(), 0);
  EXPECT_EQ(view_.Selected(), TreeNodes::kNone);
  ASSERT_TRUE(Painted());
}

TEST_F(TreeViewTest, OneBulkFillResetsTheViewOnceAndStartsClosed) {
  FakeDesktop desktop;
  for (int i = 0; i < 3000; ++i) {
    const HWND top = desktop.Add(0, "top " + std::to_string(i));
    desktop.Add(top, "child");
  }
  Fill(desktop);
  EXPECT_EQ(view_.VisibleRowCount(), 3000);
  EXPECT_FALSE(view_.Expanded(view_.Items().FirstRoot()));
  view_.FullExpand();
  EXPECT_EQ(view_.VisibleRowCount(), 6000);
  // A rebuild starts closed again, with nothing selected.
  view_.SetSelected(3);
  Fill(desktop);
  EXPECT_EQ(view_.VisibleRowCount(), 3000);
  EXPECT_EQ(view_.Selected(), TreeNodes::kNone);
}

TEST_F(TreeViewTest, KeyboardMovesSelectionOpensAndClosesNodes) {
  FakeDesktop desktop;
  const HWND a = desktop.Add(0, "A");
  desktop.Add(a, "A1");
  desktop.Add(a, "A2");
  desktop.Add(0, "B");
  Fill(desktop);
  QSignalSpy changes(&view_, &TreeView::Change);
  const auto caption = [&] { return view_.Items().Caption(view_.Selected()); };

  QTest::keyClick(&view_, Qt::Key_Down);  // nothing selected: the first row
  EXPECT_EQ(caption(), "A");
  QTest::keyClick(&view_, Qt::Key_Right);  // opens
  EXPECT_TRUE(view_.Expanded(view_.Selected()));
  QTest::keyClick(&view_, Qt::Key_Right);  // into the first child
  EXPECT_EQ(caption(), "A1");
  QTest::keyClick(&view_, Qt::Key_Down);
  EXPECT_EQ(caption(), "A2");
  QTest::keyClick(&view_, Qt::Key_Down);
  EXPECT_EQ(caption(), "B");
  QTest::keyClick(&view_, Qt::Key_Down);  // stays on the last row
  EXPECT_EQ(caption(), "B");
  QTest::keyClick(&view_, Qt::Key_Home);
  EXPECT_EQ(caption(), "A");
  QTest::keyClick(&view_, Qt::Key_Left);  // closes
  EXPECT_FALSE(view_.Expanded(view_.Selected()));
  QTest::keyClick(&view_, Qt::Key_End);
  EXPECT_EQ(caption(), "B");
  // One change per move, none for the key that did not move.
  EXPECT_EQ(changes.count(), 6);
}

TEST_F(TreeViewTest, MouseSelectsTogglesAndRaisesClicks) {
  FakeDesktop desktop;
  const HWND a = desktop.Add(0, "Alpha");
  desktop.Add(a, "Alpha child");
  desktop.Add(0, "Beta");
  Fill(desktop);
  const NodeId alpha = view_.Items().FirstRoot();
  const NodeId beta = view_.Items().NextSibling(alpha);
  QSignalSpy changes(&view_, &TreeView::Change);
  QSignalSpy clicks(&view_, &TreeView::Click);
  QSignalSpy doubleClicks(&view_, &TreeView::DblClick);

  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, view_.NodeRect(beta).center());
  EXPECT_EQ(view_.Selected(), beta);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(clicks.count(), 1);

  // The sign opens the node without selecting it.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, view_.ButtonRect(alpha).center());
  EXPECT_TRUE(view_.Expanded(alpha));
  EXPECT_EQ(view_.Selected(), beta);

  // A double click on a caption selects the node and closes it again.
  QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {}, view_.NodeRect(alpha).center());
  EXPECT_EQ(view_.Selected(), alpha);
  EXPECT_FALSE(view_.Expanded(alpha));
  EXPECT_EQ(doubleClicks.count(), 1);

  // A click below the last row changes no selection but is still a click.
  const int before = static_cast<int>(changes.count());
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(5, view_.viewport()->height() - 3));
  EXPECT_EQ(view_.Selected(), alpha);
  EXPECT_EQ(changes.count(), before);

  // A right click selects the node under the pointer.
  QTest::mouseClick(view_.viewport(), Qt::RightButton, {}, view_.NodeRect(beta).center());
  EXPECT_EQ(view_.Selected(), beta);
}

// Other programs' window texts are shown as text, not as layout.
TEST_F(TreeViewTest, EveryRowKeepsToItsOwnHeight) {
  // The main window's font, in which combining marks stack up or down.
  view_.setFont(VclFont(QStringLiteral("MS Sans Serif"), -14, fsBold, DpiScale(0.8)));
  const auto rows = [&](const std::string& up, const std::string& down) {
    FakeDesktop desktop;
    for (const std::string& caption : {std::string("first"), up, std::string("middle"), down, std::string("last")}) {
      desktop.Add(0, caption);
    }
    Fill(desktop);
    return view_.viewport()->grab().toImage();
  };
  // 600 combining marks: acute accents above one letter, dots below another.
  std::string up = "e";
  std::string down = "e";
  for (int i = 0; i < 600; ++i) {
    up += "\xCC\x81";
    down += "\xCC\xA3";
  }
  const QImage plain = rows("e", "e");
  const QImage shown = rows(up, down);
  const int h = view_.RowHeight();
  const auto same = [&](int row) {
    for (int y = row * h; y < (row + 1) * h; ++y) {
      for (int x = 0; x < plain.width(); ++x) {
        if (plain.pixel(x, y) != shown.pixel(x, y)) return false;
      }
    }
    return true;
  };
  for (const int row : {0, 2, 4}) EXPECT_TRUE(same(row)) << "row " << row << " was painted over";
  EXPECT_FALSE(same(1)) << "the marks were not drawn at all";
}

TEST_F(TreeViewTest, ACaptionWithALineFeedShowsItAndKeepsItsLastCharacter) {
  FakeDesktop desktop;
  desktop.Add(0, "tail\nW");
  Fill(desktop);
  const NodeId node = view_.Items().FirstRoot();
  EXPECT_EQ(view_.ShownCaption(node), QStringLiteral("tail\uFFFDW"));
  const QImage image = view_.viewport()->grab().toImage();
  const QRect caption = view_.NodeRect(node);
  const QRgb base = view_.palette().color(QPalette::Base).rgb();
  int lastInk = -1;
  for (int y = caption.top(); y <= caption.bottom(); ++y) {
    for (int x = caption.left(); x <= caption.right(); ++x) {
      if (image.pixel(x, y) != base) lastInk = std::max(lastInk, x);
    }
  }
  // The "W" ends inside the caption's area, before its right margin: it
  // was measured as it is drawn, so nothing is cut off.
  EXPECT_GT(lastInk, caption.left());
  EXPECT_LE(lastInk, caption.right() - 2);
}

}  // namespace
}  // namespace vitrine
