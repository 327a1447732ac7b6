// Hints of the main window as balloons, with the pointer moved through the
// X server and the platform's own hint timing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/qt/BalloonHint.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/RealSpinEdit.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "tests/support/WindowsFixture.h"
#include "windows/About.h"
#include "windows/Floater.h"
#include "windows/PictView.h"

namespace vitrine {
namespace {

template <class T>
T& Ref(T* pointer) {
  if (pointer == nullptr) throw std::logic_error("no such window");
  return *pointer;
}

// Counts the hint requests (the platform's hint timer firing) that reach
// a control or anything inside it.
class HintRequests final : public QObject {
 public:
  explicit HintRequests(QWidget& control) : control_(control) { qApp->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && (widget == &control_ || control_.isAncestorOf(widget))) ++count;
    }
    return false;
  }

 private:
  QWidget& control_;
};

class BalloonHintTest : public testing::WindowsFixture {
 protected:
  BalloonWindow* Balloon() { return form_->JvBalloonHint1->Balloon(); }
  bool BalloonShown() { return form_->JvBalloonHint1->HintShowing(); }

  // Rests the pointer on `control` until the platform asks it for its hint.
  void RestOn(QWidget& control, QPoint local) {
    HintRequests requests(control);
    ASSERT_TRUE(PointerTo(OnScreen(control, local)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count > 0; }, 10000)) << control.objectName().toStdString();
  }
  void RestOn(QWidget& control) { RestOn(control, control.rect().center()); }

  // Moves the pointer off the window's controls, onto the empty desktop.
  void PointerAway() { ASSERT_TRUE(PointerTo(QPoint(3, 3))); }
};

TEST_F(BalloonHintTest, RestingOnGrabShowsTheBalloonWithTheHeaderAndTheHint) {
  EXPECT_EQ(Application().CurrentHintWindow(), form_->JvBalloonHint1);
  PointerAway();
  RestOn(*form_->cyBitBtn1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return BalloonShown(); }));
  BalloonWindow& balloon = Ref(Balloon());
  EXPECT_EQ(balloon.Header(), QStringLiteral("Vitrine"));
  EXPECT_EQ(balloon.Text(), QStringLiteral("Grab From Handle"));
  // The stem points just below the pointer; the balloon hangs below it
  // where it fits.
  const QPoint pointer = OnScreen(*form_->cyBitBtn1, form_->cyBitBtn1->rect().center());
  EXPECT_EQ(balloon.Tip(), pointer + QPoint(0, 20));
  EXPECT_TRUE(balloon.Below());
  EXPECT_TRUE(balloon.geometry().contains(balloon.Tip() + QPoint(0, 1)));
  // No activation taken: the main window keeps it and the focus.
  EXPECT_EQ(ActiveWindow(), MainWindow());
  EXPECT_EQ(QGuiApplication::focusWindow(), form_->windowHandle());

  // Leaving the control closes it.
  PointerAway();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BalloonShown(); }));
}

TEST_F(BalloonHintTest, HintsAreTheStoredTextsAndOnlyTheTablesControlsHaveThem) {
  const std::vector<std::pair<QWidget*, QString>> hinted = {
      {form_->SpeedButton1, QStringLiteral("Expand Tree")},
      {form_->SpeedButton2, QStringLiteral("Contract Tree")},
      {form_->Visible, QStringLiteral("Show not vidsible HANDLE")},
      {form_->Handls, QStringLiteral("Show Handle number")},
      {form_->Hex, QStringLiteral("Show handle as HEX number")},
      {form_->Main, QStringLiteral("Will add the Handle main")},
      {form_->Chiled, QStringLiteral("Show chiled nodes ")},
      {form_->cyBitBtn1, QStringLiteral("Grab From Handle")},
      {form_->cyBitBtn2, QStringLiteral("Send Bit Map To Clip Board")},
      {form_->cyBitBtn3, QStringLiteral("View Imag in Viewer")},
  };
  int withHint = 0;
  for (QWidget* w : form_->findChildren<QWidget*>()) withHint += w->toolTip().isEmpty() ? 0 : 1;
  EXPECT_EQ(withHint, static_cast<int>(hinted.size()));
  for (const auto& [control, hint] : hinted) EXPECT_EQ(control->toolTip(), hint) << hint.toStdString();

  // The trailing space is shown as stored.
  PointerAway();
  RestOn(*form_->Chiled, QPoint(8, form_->Chiled->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BalloonShown(); }));
  EXPECT_EQ(Balloon()->Text(), QStringLiteral("Show chiled nodes "));
  PointerAway();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BalloonShown(); }));
}

TEST_F(BalloonHintTest, ControlsWithoutAHintShowNone) {
  QWidget* const none[] = {form_->Label4,      form_->Label7,      form_->TreeView1, form_->ImgView321,
                           form_->rgScaleMode, form_->RxSpinEdit1, form_->StatusBar1};
  for (QWidget* control : none) {
    SCOPED_TRACE(control->objectName().toStdString());
    PointerAway();
    // The platform asks the control for its hint, and no balloon opens.
    RestOn(*control, QPoint(control->width() / 2, std::min(control->height() / 2, 8)));
    EXPECT_FALSE(BalloonShown());
  }
}

TEST_F(BalloonHintTest, TheOtherWindowsHaveNoHints) {
  form_->ViewFloatingForm2->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->FloatingForm.data()));
  const auto noHints = [](QWidget& window) {
    EXPECT_TRUE(window.toolTip().isEmpty());
    for (QWidget* w : window.findChildren<QWidget*>()) {
      EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
  };
  noHints(Ref(form_->FloatingForm.data()));

  const auto checkModal = [&](std::function<void()> open, std::function<QWidget*()> find,
                              std::function<QWidget&(QWidget&)> rest) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      if (!QTest::qWaitFor([&] { return find() != nullptr; })) return;
      QWidget& window = Ref(find());
      if (!QTest::qWaitForWindowExposed(&window)) return;
      noHints(window);
      PointerAway();
      RestOn(rest(window));
      EXPECT_FALSE(BalloonShown());
      ran = true;
      window.close();
    });
    open();
    EXPECT_TRUE(ran);
  };
  checkModal([&] { form_->PictureViewer1->trigger(); }, [] { return static_cast<QWidget*>(ViewerForm); },
             [](QWidget& w) -> QWidget& { return *static_cast<TViewerForm&>(w).rgScaleMode; });
  checkModal([&] { form_->About1->trigger(); }, [] { return static_cast<QWidget*>(AboutBox); },
             [](QWidget& w) -> QWidget& { return *static_cast<TAboutBox&>(w).OKButton; });
}

TEST_F(BalloonHintTest, TheReplacedHintWindowComesBackWhenTheMainWindowGoes) {
  form_.reset();
  EXPECT_EQ(Application().CurrentHintWindow(), nullptr);
}

}  // namespace
}  // namespace vitrine
