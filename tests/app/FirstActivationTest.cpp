// The first activation of the main window is its coming on screen, whether
// or not the focus follows. Also run on a server without a window manager
// (tests/CMakeLists.txt), where no focus ever comes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <memory>
#include <string>

#include "app/Main.h"
#include "inventory/MyRecordObj.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::TestClient;

TEST(FirstActivation, TheTreeIsBuiltAsSoonAsTheWindowIsOnScreen) {
  TestClient client;
  ASSERT_TRUE(client.Ok());
  const xcb_window_t titled = client.Create({});
  client.SetNetWmName(titled, "vitrine-test first activation " + std::to_string(getpid()));
  client.Map(titled);
  ASSERT_TRUE(client.Sync());

  std::unique_ptr<Desktop> desktop = OpenX11Desktop().desktop;
  ASSERT_TRUE(desktop);
  TChooseForm form(*desktop);
  ASSERT_EQ(form.Label4->text(), QStringLiteral("Label4"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  // No click, no focus needed: the labels are cleared and the tree lists
  // the desktop, the program's own window among them.
  EXPECT_TRUE(form.Label4->text().isEmpty());
  EXPECT_TRUE(form.Label3->text().isEmpty());
  TreeNodes& items = form.TreeView1->Items();
  bool listsOwn = false;
  for (TreeNodes::NodeId n = 0; items.Valid(n); ++n) {
    listsOwn = listsOwn || static_cast<const MyRecordObj*>(items.Data(n))->Handle == form.winId();
  }
  EXPECT_GT(items.Count(), 0u);
  EXPECT_TRUE(listsOwn);
}

}  // namespace
}  // namespace vitrine
