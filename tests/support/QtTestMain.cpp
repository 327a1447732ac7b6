// GoogleTest main for the widget tests: one QApplication for the whole run,
// on the display scripts/with-display provides.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/DesignStyle.h"
#include "tests/support/QtWindows.h"
#include "tests/support/RealUser.h"

namespace {

// A test's windows are destroyed with its fixture, before this runs; the
// window manager takes their frames down in its own time. Each test starts
// and ends with no button or key held and no window-manager menu open, so
// a test that failed (or died) halfway through a press cannot fail the
// tests after it on the shared server.
class SettleAfterEachTest final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { vitrine::testing::RealUser().LetGo(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    vitrine::testing::RealUser().LetGo();
    vitrine::testing::SettleDesktop();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  // The program's own style, so that a window made here is drawn as the
  // program draws it.
  vitrine::UseDesignStyle();
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
  return RUN_ALL_TESTS();
}
