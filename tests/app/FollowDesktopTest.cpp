// "Follow Desktop" on the real main window: after each burst of changes on
// the server the followed tree is what a rebuild makes of the same desktop,
// and the open nodes, the first row and the selection stay.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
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

// Another program changing its windows as fast as the server takes them, on
// a connection of its own in a thread of its own, for a while: windows made
// (top-level and inside others), destroyed, raised, lowered, circulated,
// reparented (into their own parent too), mapped, unmapped and renamed at
// random. Requests that meet a window gone already fail, as they would for
// any program. Its windows stay until it is destroyed.
class Churn {
 public:
  explicit Churn(std::string tag) : c_(xcb_connect(nullptr, nullptr)), tag_(std::move(tag)) {
    if (xcb_connection_has_error(c_) == 0) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;
  ~Churn() {
    Join();
    xcb_disconnect(c_);
  }

  bool Ok() const { return root_ != XCB_WINDOW_NONE; }
  void Start(std::chrono::milliseconds length) {
    done_ = false;
    changes_ = 0;
    thread_ = std::thread([this, length] {
      Run(length);
      done_ = true;
    });
  }
  bool Done() const { return done_; }
  // Once done: the changes made since started, all carried out by the
  // server.
  long Join() {
    if (thread_.joinable()) thread_.join();
    return changes_;
  }

 private:
  void Run(std::chrono::milliseconds length) {
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
      for (int n = 0; n < 256; ++n, ++changes_) Change();
      // Kept to the server's pace; a change the server refused is not
      // counted.
      std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        if (event->response_type == 0) --changes_;
        std::free(event);
      }
    }
  }

  xcb_window_t Any() { return live_[random_() % live_.size()]; }

  void Change() {
    const auto kind = live_.size() < 20 ? 0 : live_.size() > 250 ? 2 : random_() % 10;
    switch (kind) {
      case 0:
      case 1: {
        const xcb_window_t parent = live_.empty() || random_() % 3 == 0 ? root_ : Any();
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t overrideRedirect = 1;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, static_cast<std::int16_t>(random_() % 400), 900, 20, 20,
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                          &overrideRedirect);
        if (random_() % 2 == 0) Rename(w);
        if (random_() % 4 != 0) xcb_map_window(c_, w);
        live_.push_back(w);
        parentOf_[w] = parent;
        break;
      }
      case 2: {
        // With everything inside it, as far as this side knows.
        const xcb_window_t gone = Any();
        xcb_destroy_window(c_, gone);
        std::erase_if(live_, [&](xcb_window_t w) {
          for (std::size_t up = 0; w != root_ && up <= live_.size(); ++up, w = parentOf_[w]) {
            if (w == gone) return true;
          }
          return false;
        });
        break;
      }
      case 3:
      case 4: {
        const std::uint32_t mode = kind == 3 ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
        xcb_configure_window(c_, Any(), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        break;
      }
      case 5:
        xcb_circulate_window(c_, random_() % 2 == 0 ? XCB_CIRCULATE_RAISE_LOWEST : XCB_CIRCULATE_LOWER_HIGHEST,
                             parentOf_[Any()]);
        break;
      case 6: {
        const xcb_window_t w = Any();
        xcb_reparent_window(c_, w, parentOf_[w], 0, 0);
        break;
      }
      case 7: {
        const xcb_window_t w = Any();
        const xcb_window_t parent = random_() % 3 == 0 ? root_ : Any();
        xcb_reparent_window(c_, w, parent, 0, 0);
        parentOf_[w] = parent;
        break;
      }
      case 8:
        if (random_() % 2 == 0) {
          xcb_map_window(c_, Any());
        } else {
          xcb_unmap_window(c_, Any());
        }
        break;
      default:
        Rename(Any());
    }
  }

  void Rename(xcb_window_t w) {
    const std::string name = "churn " + std::to_string(random_() % 1000) + tag_;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
  }

  xcb_connection_t* c_;
  std::string tag_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::mt19937 random_{20270103};
  std::vector<xcb_window_t> live_;
  std::unordered_map<xcb_window_t, xcb_window_t> parentOf_;
  long changes_ = 0;
  std::atomic<bool> done_{true};
  std::thread thread_;
};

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

  // Ends a burst as BurstHeard does, and waits until the program has also
  // read again what the burst asked for and walked it into the tree.
  ::testing::AssertionResult Quiet() {
    if (auto heard = BurstHeard(); !heard) return heard;
    if (!QTest::qWaitFor([&] { return form_->Follow->Settled(); })) {
      return ::testing::AssertionFailure() << "the follower never settled";
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<std::string> Rebuilt() {
    const auto own = static_cast<HWND>(form_->winId());
    const auto windows = desktop_->Windows().CaptureHierarchy(own);
    return testing::TreeLines(WindowTreeBuilder(*windows).BuildWindowTree(own, form_->Options()));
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

TEST_F(FollowDesktopTest, ReparentIntoItsOwnParentGoesOnTopAndRefreshReadsTheServer) {
  form_->FollowDesktop1->trigger();
  ASSERT_TRUE(form_->Follow && form_->Follow->Listening());
  const xcb_window_t holder = Make("Follow holder" + tag_, {.x = 1500, .y = 600, .width = 80, .height = 80});
  std::vector<xcb_window_t> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(Make("Follow kid " + std::to_string(i) + tag_, {.x = 10 * i, .y = 10, .parent = holder}));
  }
  ASSERT_TRUE(Quiet());
  const TreeNodes& items = form_->TreeView1->Items();
  ASSERT_EQ(items.FirstChild(NodeOf(holder)), NodeOf(kids[2]));

  // The server puts a window reparented into the parent it has on top.
  xcb_reparent_window(client_.get(), kids[0], holder, 0, 0);
  ASSERT_TRUE(Quiet());
  EXPECT_EQ(items.FirstChild(NodeOf(holder)), NodeOf(kids[0]));
  EXPECT_EQ(testing::TreeLines(items), Rebuilt());

  // Refresh shows what the server has done before the program has heard
  // a word of it, and what it hears afterwards, told before, keeps it so.
  client_.Lower(kids[0]);
  xcb_reparent_window(client_.get(), kids[1], holder, 0, 0);
  ASSERT_TRUE(client_.Sync());
  form_->Refresh2->trigger();
  EXPECT_EQ(items.FirstChild(NodeOf(holder)), NodeOf(kids[1]));
  EXPECT_EQ(testing::TreeLines(items), Rebuilt());
  ASSERT_TRUE(Quiet());
  EXPECT_EQ(items.FirstChild(NodeOf(holder)), NodeOf(kids[1]));
  EXPECT_EQ(testing::TreeLines(items), Rebuilt());
}

TEST_F(FollowDesktopTest, AfterChurnTheStillDesktopIsAFreshWalk) {
  // Every window listed, shown or not, titled or not, so every row's place
  // counts.
  for (QCheckBox* box : {form_->Visible, form_->Main, form_->Chiled}) box->setChecked(true);
  form_->FollowDesktop1->trigger();
  ASSERT_TRUE(form_->Follow && form_->Follow->Listening());
  Churn churn(tag_);
  ASSERT_TRUE(churn.Ok());
  for (int pause = 0; pause < 3; ++pause) {
    SCOPED_TRACE("pause " + std::to_string(pause));
    churn.Start(std::chrono::milliseconds(1500));
    // The program goes on meanwhile, as it would.
    ASSERT_TRUE(QTest::qWaitFor([&] { return churn.Done(); }, 30000));
    const long changes = churn.Join();
    RecordProperty("changes_per_second_" + std::to_string(pause), std::to_string(changes * 2 / 3));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());
  }
}

TEST_F(FollowDesktopTest, DeepNestIsFollowed) {
  // Nests of untitled windows, each inside the one before, with a titled
  // one at the bottom; the innermost window.
  constexpr int kDepth = 3000;
  const auto nest = [&](int x, const std::string& bottom) {
    const xcb_window_t top = client_.Create({.x = x, .y = 300, .width = 30, .height = 30});
    xcb_window_t above = top;
    for (int i = 2; i < kDepth; ++i) {
      above = client_.Create({.width = 30, .height = 30, .parent = above});
      client_.Map(above);
    }
    const xcb_window_t inner = client_.Create({.width = 30, .height = 30, .parent = above});
    client_.SetNetWmName(inner, bottom + tag_);
    // Unmanaged on the top level too, as the nest is.
    const std::uint32_t overrideRedirect = 1;
    xcb_change_window_attributes(client_.get(), inner, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    client_.Map(inner);
    client_.Map(top);
    return inner;
  };
  const xcb_window_t inner = nest(1200, "Follow innermost");
  const xcb_window_t above = client_.Parent(inner);
  form_->FollowDesktop1->trigger();
  ASSERT_TRUE(form_->Follow && form_->Follow->Listening());
  EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  xcb_window_t added = 0;
  const std::vector<Step> steps = {
      {"a window appears at the bottom",
       [&] { added = Make("Follow deepest" + tag_, {.width = 5, .height = 5, .parent = inner}); }},
      {"it vanishes", [&] { client_.Destroy(added); }},
      {"the bottom one moves to the top level",
       [&] { xcb_reparent_window(client_.get(), inner, client_.Root(), 1300, 300); }},
      {"and back", [&] { xcb_reparent_window(client_.get(), inner, above, 0, 0); }},
      // Read a part at a time, the window going on meanwhile.
      {"another nest appears", [&] { nest(1250, "Follow other innermost"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(testing::TreeLines(form_->TreeView1->Items()), Rebuilt());
  }
}

}  // namespace
}  // namespace vitrine
