// "Follow Desktop" on the real main window: after each burst of changes on
// the server the followed tree is what a rebuild makes of the same desktop,
// and the open nodes, the first row and the selection stay.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QLabel>
#include <QTest>
#include <string>
#include <vector>

#include "app/FollowDesktop.h"
#include "inventory/HandleText.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/qt/TreeView.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/Patterns.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using testing::MainWindowFixture;
using testing::TestClient;

class FollowDesktopTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    tag_ = " " + std::to_string(getpid());
    framed_ = Shown(testing::Pattern(200, 120, 1), /*managed=*/true);
    child_ = Make("Follow child" + tag_, {.x = 10, .y = 10, .width = 50, .height = 40, .parent = framed_});
    marker_ = Make("marker 0" + tag_, {.x = 1800, .y = 1000, .width = 20, .height = 20});
    form_->RefreshClick();
  }

  void TearDown() override {
    form_->Follow.reset();
    MainWindowFixture::TearDown();
  }

  xcb_window_t Make(const std::string& title, TestClient::WindowSpec shape) {
    const xcb_window_t window = client_.Create(shape);
    if (!title.empty()) client_.SetNetWmName(window, title);
    client_.Map(window);
    return window;
  }

  bool Shows(const std::string& caption) {
    const TreeNodes& items = form_->TreeView1->Items();
    for (TreeNodes::NodeId n = 0; items.Valid(n); ++n) {
      if (items.Caption(n) == caption) return true;
    }
    return false;
  }

  // Ends a burst: the marker's new name is the last change the server
  // tells, so once the tree shows it the tree has heard all of the burst.
  ::testing::AssertionResult BurstHeard() {
    const std::string name = "marker " + std::to_string(++bursts_) + tag_;
    client_.SetNetWmName(marker_, name);
    if (!client_.Sync()) return ::testing::AssertionFailure() << "no round trip";
    if (!QTest::qWaitFor([&] { return Shows(name); })) return ::testing::AssertionFailure() << "never showed " << name;
    return ::testing::AssertionSuccess();
  }

  std::vector<std::string> Rebuilt() {
    TreeNodes fresh;
    const auto own = static_cast<HWND>(form_->winId());
    const auto windows = desktop_->CaptureHierarchy(own);
    WindowTreeBuilder(*windows, fresh).BuildWindowTree(own, form_->Options());
    return testing::TreeLines(fresh);
  }

  std::string tag_;
  int bursts_ = 0;
  xcb_window_t framed_ = 0;
  xcb_window_t child_ = 0;
  xcb_window_t marker_ = 0;
};

TEST_F(FollowDesktopTest, FollowedTreeIsARebuildOfTheStillDesktopAndKeepsTheViewsState) {
  // Ticked through the menu, as a person ticks it.
  ASSERT_FALSE(form_->FollowDesktop1->isChecked());
  form_->FollowDesktop1->trigger();
  ASSERT_TRUE(form_->Follow && form_->Follow->Listening());
  EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());
  form_->TreeView1->SetSelected(NodeOf(child_));
  ASSERT_EQ(form_->SelectedHandle, child_);
  const std::string label = form_->Label4->text().toStdString();

  std::vector<xcb_window_t> made;
  struct Burst {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Burst> bursts = {
      {"windows appear, titled and not, top-level and child",
       [&] {
         for (int i = 0; i < 5; ++i) {
           made.push_back(Make("Follow new " + std::to_string(i) + tag_, {.x = 1600, .y = 100 + 30 * i}));
         }
         made.push_back(Make("", {.x = 1700, .y = 100}));
         made.push_back(Make("Follow grandchild" + tag_, {.x = 1, .y = 1, .width = 5, .height = 5, .parent = child_}));
       }},
      {"renamed, unmapped, destroyed",
       [&] {
         client_.SetNetWmName(made[0], "Follow renamed" + tag_);
         EXPECT_TRUE(client_.UnmapAndWait(made[1]));
         client_.Destroy(made[2]);
       }},
      {"a framed window opens", [&] { made.push_back(Shown(testing::Pattern(60, 40, 3), /*managed=*/true)); }},
      {"churn: two thousand windows made, mapped and destroyed",
       [&] {
         std::vector<xcb_window_t> churn;
         for (int i = 0; i < 2000; ++i) churn.push_back(Make("churn" + tag_, {.x = i % 300, .y = 900}));
         for (const xcb_window_t w : churn) client_.Destroy(w);
       }},
  };
  for (const Burst& burst : bursts) {
    SCOPED_TRACE(burst.name);
    burst.change();
    ASSERT_TRUE(BurstHeard());
    EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());
    // The selection and the way to it stay, with the labels.
    EXPECT_EQ(form_->TreeView1->Selected(), NodeOf(child_));
    EXPECT_TRUE(form_->TreeView1->Expanded(NodeOf(framed_)));
    EXPECT_EQ(form_->Label4->text().toStdString(), label);
    EXPECT_EQ(form_->SelectedHandle, child_);
  }

  // The selected window moves below a window whose node is new and closed:
  // it stays selected, with the way to it open.
  const xcb_window_t holder = Make("Follow holder" + tag_, {.x = 1500, .y = 600, .width = 80, .height = 80});
  xcb_reparent_window(client_.get(), child_, holder, 5, 5);
  ASSERT_TRUE(BurstHeard());
  EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());
  EXPECT_EQ(form_->TreeView1->Selected(), NodeOf(child_));
  EXPECT_EQ(form_->TreeView1->Items().Parent(NodeOf(child_)), NodeOf(holder));
  EXPECT_TRUE(form_->TreeView1->Expanded(NodeOf(holder)));
  EXPECT_EQ(form_->Label4->text().toStdString(), label);

  // The selected window goes: the labels clear as a rebuild clears them,
  // and Grab still has the handle.
  client_.Destroy(child_);
  ASSERT_TRUE(BurstHeard());
  EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());
  EXPECT_EQ(form_->TreeView1->Selected(), TreeNodes::kNone);
  EXPECT_TRUE(form_->Label4->text().isEmpty());
  EXPECT_EQ(form_->SelectedHandle, child_);

  // Unticked, it stops listening.
  form_->FollowDesktop1->trigger();
  EXPECT_FALSE(form_->FollowDesktop1->isChecked());
  EXPECT_EQ(form_->Follow, nullptr);
}

}  // namespace
}  // namespace vitrine
