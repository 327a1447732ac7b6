// The picture viewer and the About box: modal windows of the program's own,
// opened from the main window on the test server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/Panel.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/UrlLabel.h"
#include "platform/qt/VclColors.h"
#include "tests/support/Patterns.h"
#include "tests/support/WindowsFixture.h"
#include "windows/About.h"
#include "windows/Floater.h"
#include "windows/PictView.h"

namespace vitrine {
namespace {

using testing::Pattern;

// Runs `body` once the modal window that `find` names is shown, from inside
// its nested event loop, then closes the window (as its close button does)
// if `body` left it open.
template <class Form>
void WhileOpen(Form*& reference, std::function<void(Form&)> body, bool& ran) {
  QTimer::singleShot(0, [&reference, body = std::move(body), &ran] {
    if (!QTest::qWaitFor([&] { return reference != nullptr && reference->isVisible(); })) return;
    Form* form = reference;
    if (!QTest::qWaitForWindowExposed(form)) return;
    body(*form);
    ran = true;
    if (reference != nullptr) reference->close();
  });
}

int Count(const char* objectName) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == QLatin1String(objectName) ? 1 : 0;
  return n;
}

// Whether the form library blocks a window's input for a modal window.
class BlockedWatch final : public QObject {
 public:
  explicit BlockedWatch(QWidget& window) { window.installEventFilter(this); }
  bool blocked = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked = true;
    if (event->type() == QEvent::WindowUnblocked) blocked = false;
    return false;
  }
};

class ModalWindowsTest : public testing::WindowsFixture {
 protected:
  // Presses GRAB through the X server while a modal window is open, then
  // `sync` (a click on the modal window that shows when handled): the
  // press, made before it, was handled or dropped by then.
  void PressGrabThenSync(const std::function<void()>& sync) {
    ASSERT_TRUE(ClickOn(*form_->cyBitBtn1));
    sync();
  }
};

TEST_F(ModalWindowsTest, ViewerIsModalAlwaysOpensInNormalAndKeepsItsChangesToItself) {
  const Bitmap32 picture = Pattern(300, 200, 4);
  const xcb_window_t window = Shown(picture);
  struct Opening {
    const char* how;
    std::function<void()> open;
  };
  const std::vector<Opening> openings = {
      {"button", [&] { QTest::mouseClick(form_->cyBitBtn3, Qt::LeftButton); }},
      {"menu item", [&] { form_->PictureViewer1->trigger(); }},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.how);
    // Before a grab the view is empty, and so is the viewer.
    bool ran = false;
    WhileOpen<TViewerForm>(
        ViewerForm,
        [&](TViewerForm& viewer) {
          EXPECT_TRUE(viewer.ImgView321->Bitmap().Empty());
          EXPECT_EQ(QApplication::activeModalWidget(), &viewer);
        },
        ran);
    opening.open();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ViewerForm, nullptr);
    EXPECT_EQ(Count("ViewerForm"), 0);
  }

  Select(window);
  form_->cyBitBtn1Click();
  ASSERT_EQ(form_->ImgView321->Bitmap(), picture);
  // The preview takes no input either while the viewer is open.
  form_->ViewFloatingForm2->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->FloatingForm.data()));
  TFloatingForm& preview = *form_->FloatingForm;
  BlockedWatch previewBlocked(preview);
  // The main window shows "Resize"; the viewer opens in "Normal" anyway.
  QTest::mouseClick(form_->rgScaleMode->Item(3), Qt::LeftButton, {}, QPoint(6, 6));
  ASSERT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smResize);
  form_->SelectedHandle = 0;
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.how);
    QPointer<TViewerForm> opened;
    bool ran = false;
    WhileOpen<TViewerForm>(
        ViewerForm,
        [&](TViewerForm& viewer) {
          opened = &viewer;
          EXPECT_EQ(viewer.windowTitle(), QStringLiteral("ViewerForm"));
          EXPECT_TRUE(viewer.ImgView321->CornerGrip());
          EXPECT_EQ(viewer.rgScaleMode->ItemIndex(), 0);
          EXPECT_EQ(viewer.ImgView321->GetScaleMode(), ScaleMode::smNormal);
          EXPECT_EQ(viewer.ImgView321->Bitmap(), picture);
          // One at a time: a second opening returns at once.
          ShowViewer(*form_->ImgView321);
          EXPECT_EQ(ViewerForm, &viewer);
          EXPECT_EQ(Count("ViewerForm"), 1);
          // The main window takes no input: a press on GRAB, which would
          // show the grab in "Normal", is dropped; the click on "Stretch"
          // after it is handled.
          form_->SelectedHandle = window;
          EXPECT_TRUE(previewBlocked.blocked);
          ASSERT_TRUE(ClickOn(*preview.CaptionPanel, QPoint(33, 4)));
          PressGrabThenSync([&] {
            QAbstractButton* stretch = viewer.rgScaleMode->Item(1);
            ASSERT_TRUE(ClickOn(*stretch, QPoint(8, stretch->height() / 2)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.ImgView321->GetScaleMode() == ScaleMode::smStretch; }));
          });
          EXPECT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smResize);
          EXPECT_NE(preview.DragX, 33);
          // Resizing gives all new room to the view; the radio group stays.
          const QRect group = viewer.rgScaleMode->geometry();
          const int viewWidth = viewer.ImgView321->width();
          viewer.resize(viewer.width() + 200, viewer.height() + 50);
          EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.ImgView321->width() == viewWidth + 200; }));
          EXPECT_EQ(viewer.rgScaleMode->geometry(), group);
          // The copy is the viewer's own.
          form_->ImgView321->Clear();
          EXPECT_EQ(viewer.ImgView321->Bitmap(), picture);
          form_->ImgView321->SetBitmap(picture);
        },
        ran);
    opening.open();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(opened.isNull());  // destroyed on closing
    EXPECT_EQ(ViewerForm, nullptr);
    EXPECT_EQ(form_->ImgView321->GetScaleMode(), ScaleMode::smResize);
    EXPECT_EQ(form_->ImgView321->Bitmap(), picture);
    form_->SelectedHandle = 0;
  }
}

TEST_F(ModalWindowsTest, AFailureWhileTheViewerIsFilledLeavesNoViewerBehind) {
  QPointer<TViewerForm> made;
  EXPECT_THROW(ShowModalOnce(
                   ViewerForm,
                   [&] {
                     auto viewer = std::make_unique<TViewerForm>();
                     made = viewer.get();
                     return viewer;
                   },
                   [](TViewerForm&) { throw std::runtime_error("no memory for the copy"); }),
               std::runtime_error);
  EXPECT_EQ(ViewerForm, nullptr);
  EXPECT_TRUE(made.isNull());
}

TEST_F(ModalWindowsTest, AboutBoxIsModalShowsTheVersionAndClosesByOkOrEnter) {
  BlockedWatch mainBlocked(*form_);
  const std::function<void(TAboutBox&)> closings[] = {
      [](TAboutBox& box) { QTest::mouseClick(box.OKButton, Qt::LeftButton); },
      [](TAboutBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
  };
  for (const auto& closeBox : closings) {
    bool ran = false;
    QPointer<TAboutBox> opened;
    WhileOpen<TAboutBox>(
        AboutBox,
        [&](TAboutBox& box) {
          opened = &box;
          EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
          EXPECT_EQ(QApplication::activeModalWidget(), &box);
          EXPECT_EQ(box.Version->text(), QStringLiteral("Ver 1.0.0.1"));
          EXPECT_EQ(box.ProductName->text(), QStringLiteral("Vitrine"));
          EXPECT_FALSE(box.Copyright->text().isEmpty());
          EXPECT_TRUE(box.ProUrlLabel1->Target().startsWith(QStringLiteral("https://")));
          EXPECT_EQ(box.ProUrlLabel1->CurrentColor(), VclColor(clBlue));
          EXPECT_TRUE(box.OKButton->isDefault());
          EXPECT_EQ(box.minimumSize(), box.maximumSize());  // not resizable
          EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
          // Centred on the screen.
          const QRect area = box.screen()->availableGeometry();
          EXPECT_LE(std::abs(box.geometry().center().x() - area.center().x()), 1);
          // One at a time; Escape is no way out.
          ShowAboutBox([] { return std::string("other"); });
          EXPECT_EQ(AboutBox, &box);
          QTest::keyClick(&box, Qt::Key_Escape);
          EXPECT_TRUE(box.isVisible());
          // The main window takes no input while the box is open.
          EXPECT_TRUE(mainBlocked.blocked);
          // A press on the link through the X server reaches the box.
          int opens = 0;
          box.ProUrlLabel1->Opener = [&](const std::string&) { ++opens; };
          ASSERT_TRUE(ClickOn(*box.ProUrlLabel1));
          ASSERT_TRUE(QTest::qWaitFor([&] { return opens == 1; }));
          EXPECT_EQ(box.ProUrlLabel1->CurrentColor(), VclColor(clNavy));
          EXPECT_EQ(AboutBox, &box);
          closeBox(box);
          EXPECT_EQ(box.result(), QDialog::Accepted);
        },
        ran);
    form_->About1->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(opened.isNull());
    EXPECT_EQ(AboutBox, nullptr);
    EXPECT_FALSE(mainBlocked.blocked);
  }
}

TEST_F(ModalWindowsTest, AboutBoxReadsTheVersionAtEveryOpening) {
  int reads = 0;
  for (const char* expected : {"Ver 1", "Ver 2", "Ver "}) {
    bool ran = false;
    WhileOpen<TAboutBox>(
        AboutBox, [&](TAboutBox& box) { EXPECT_EQ(box.Version->text(), QString::fromLatin1(expected)); }, ran);
    ShowAboutBox([&] {
      ++reads;
      return reads < 3 ? std::to_string(reads) : std::string();
    });
    ASSERT_TRUE(ran);
  }
  EXPECT_EQ(reads, 3);
}

// Presses and releases on the link, as the steps of one opening.
struct LinkCase {
  const char* name;
  struct Step {
    enum Kind { Press, Move, Release } kind;
    Qt::MouseButton button;
    // Where, as a fraction of the label's size (1.0: its right or bottom
    // edge, which belongs to it).
    double fx, fy;
    TColor colourAfter;
  };
  std::vector<Step> steps;
  int opens;
};

class LinkTest : public ModalWindowsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, ColoursAndOpeningsFollowTheReleaseRule) {
  const LinkCase& c = GetParam();
  for (int opening = 0; opening < 2; ++opening) {
    bool ran = false;
    std::vector<std::string> opened;
    WhileOpen<TAboutBox>(
        AboutBox,
        [&](TAboutBox& box) {
          TProUrlLabel& link = *box.ProUrlLabel1;
          // Every opening starts unvisited, in blue.
          EXPECT_FALSE(link.Visited());
          EXPECT_EQ(link.CurrentColor(), VclColor(clBlue));
          link.Opener = [&](const std::string& target) { opened.push_back(target); };
          for (const LinkCase::Step& step : c.steps) {
            const QPoint at(static_cast<int>(step.fx * link.width()), static_cast<int>(step.fy * link.height()));
            switch (step.kind) {
              case LinkCase::Step::Press:
                QTest::mousePress(&link, step.button, {}, at);
                break;
              case LinkCase::Step::Move:
                QTest::mouseMove(&link, at);
                break;
              case LinkCase::Step::Release:
                QTest::mouseRelease(&link, step.button, {}, at);
                break;
            }
            EXPECT_EQ(link.CurrentColor(), VclColor(step.colourAfter)) << &step - c.steps.data();
          }
          EXPECT_EQ(opened.size(), static_cast<std::size_t>(c.opens));
          for (const std::string& target : opened) EXPECT_EQ(target, link.Target().toStdString());
        },
        ran);
    ShowAboutBox([] { return std::string("1.0.0.1"); });
    ASSERT_TRUE(ran);
  }
}

using S = LinkCase::Step;
INSTANTIATE_TEST_SUITE_P(Link, LinkTest,
                         ::testing::Values(LinkCase{"PressAndReleaseOnItOpensOnceAndTurnsNavy",
                                                    {{S::Press, Qt::LeftButton, 0.5, 0.5, clRed},
                                                     {S::Release, Qt::LeftButton, 0.5, 0.5, clNavy}},
                                                    1},
                                           LinkCase{"ReleaseOutsideOpensNothing",
                                                    {{S::Press, Qt::LeftButton, 0.5, 0.5, clRed},
                                                     {S::Move, Qt::NoButton, 1.5, 0.5, clBlue},
                                                     {S::Move, Qt::NoButton, 0.5, 0.5, clRed},
                                                     {S::Move, Qt::NoButton, 0.5, 2.0, clBlue},
                                                     {S::Release, Qt::LeftButton, 0.5, 2.0, clBlue}},
                                                    0},
                                           LinkCase{"EachReleaseOnItOpensAgainTheEdgesIncluded",
                                                    {{S::Press, Qt::LeftButton, 0.2, 0.2, clRed},
                                                     {S::Release, Qt::LeftButton, 1.0, 1.0, clNavy},
                                                     {S::Press, Qt::LeftButton, 0.5, 0.5, clRed},
                                                     {S::Move, Qt::NoButton, -0.5, 0.5, clNavy},
                                                     {S::Release, Qt::LeftButton, -0.5, 0.5, clNavy},
                                                     {S::Press, Qt::LeftButton, 0.5, 0.5, clRed},
                                                     {S::Release, Qt::LeftButton, 0.0, 0.0, clNavy}},
                                                    2},
                                           LinkCase{"OtherButtonsDoNothing",
                                                    {{S::Press, Qt::RightButton, 0.5, 0.5, clBlue},
                                                     {S::Release, Qt::RightButton, 0.5, 0.5, clBlue},
                                                     {S::Press, Qt::MiddleButton, 0.5, 0.5, clBlue},
                                                     {S::Release, Qt::MiddleButton, 0.5, 0.5, clBlue}},
                                                    0}),
                         [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vitrine
