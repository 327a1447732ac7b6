// The Watch Events window on the real main window, watching a test
// client's window while the tree and GRAB go on as without it.
#include "windows/WatchEvents.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <string>

#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/TreeView.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/Patterns.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

class WatchEventsTest : public testing::MainWindowFixture {
 protected:
  // The lines the window's list holds.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    QAbstractItemModel* model = watch_->EventList->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      rows.push_back(model->index(row, 0).data().toString().toStdString());
    }
    return rows;
  }
  static bool AnyHas(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Waits (on the program's event loop, boundedly) until the list shows a
  // line holding `text`.
  bool ListShows(const std::string& text) {
    return QTest::qWaitFor([&] { return AnyHas(Rows(), text); }, 10000);
  }

  TWatchEventsForm* watch_ = nullptr;
};

TEST_F(WatchEventsTest, ShowsTheSelectedWindowsEventsWhileTheTreeAndGrabStayAsTheyWere) {
  const Bitmap32 pattern = testing::Pattern(160, 120, 5);
  const xcb_window_t window = Shown(pattern);
  Select(window);
  form_->cyBitBtn1Click();
  ASSERT_EQ(form_->ImgView321->Bitmap(), pattern);
  const std::vector<std::string> tree = testing::TreeLines(form_->TreeView1->Items());

  form_->WatchEvents1->trigger();
  watch_ = form_->WatchForm.data();
  ASSERT_NE(watch_, nullptr);
  EXPECT_TRUE(watch_->isVisible());
  EXPECT_EQ(watch_->Watched(), window);

  // A property another program sets, with a line break in its text.
  xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window, client_.Atom("VITRINE_TEST_NOTE"),
                      client_.Atom("UTF8_STRING"), 8, 11, "two\nlines.");
  ASSERT_TRUE(client_.Sync());
  ASSERT_TRUE(ListShows("(VITRINE_TEST_NOTE)"));
  EXPECT_TRUE(AnyHas(Rows(), "PropertyNotify event"));
  EXPECT_TRUE(AnyHas(Rows(), "value \"two\xEF\xBF\xBDlines.\""));

  // A GRAB and a rebuild meanwhile are as without the watch.
  form_->cyBitBtn1Click();
  EXPECT_EQ(form_->ImgView321->Bitmap(), pattern);
  form_->RefreshClick();
  form_->TreeView1->SetSelected(NodeOf(window));
  std::vector<std::string> after = testing::TreeLines(form_->TreeView1->Items());
  // The program's own new window is listed as any window.
  std::erase(after, "Watch Events");
  EXPECT_EQ(after, tree);

  // Filters, pause, copy, save, clear.
  const std::size_t shown = Rows().size();
  watch_->Filters[static_cast<std::size_t>(EventGroup::kProperty)]->click();
  EXPECT_FALSE(AnyHas(Rows(), "PropertyNotify"));
  watch_->Filters[static_cast<std::size_t>(EventGroup::kProperty)]->click();
  EXPECT_EQ(Rows().size(), shown);
  watch_->PauseButton->click();
  client_.Raise(window);
  client_.SetWmName(window, "held");
  ASSERT_TRUE(client_.Sync());
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->Log().Kept() > shown; }, 10000));
  EXPECT_EQ(Rows().size(), shown);
  watch_->PauseButton->click();
  EXPECT_TRUE(AnyHas(Rows(), "value \"held\""));
  watch_->CopyButton->click();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_EQ(copied.count(QLatin1Char('\n')), static_cast<qsizetype>(Rows().size()));
  const QString path =
      QDir::temp().filePath(QStringLiteral("vitrine-watch-%1.txt").arg(QCoreApplication::applicationPid()));
  ASSERT_TRUE(watch_->SaveTo(path));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()), copied);
  saved.remove();
  watch_->ClearButton->click();
  EXPECT_TRUE(Rows().empty());

  // The window's end ends the watch, with a line saying so.
  client_.Destroy(window);
  ASSERT_TRUE(ListShows("the window was destroyed: watch ended"));
  EXPECT_TRUE(AnyHas(Rows(), "DestroyNotify event"));
}

TEST_F(WatchEventsTest, NothingSelectedWatchesNothing) {
  form_->WatchEvents1->trigger();
  watch_ = form_->WatchForm.data();
  ASSERT_NE(watch_, nullptr);
  EXPECT_EQ(watch_->Watched(), 0u);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace vitrine
