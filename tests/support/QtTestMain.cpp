// GoogleTest main for the widget tests: one QApplication for the whole run,
// on the display scripts/with-display provides.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/QtWindows.h"

namespace {

// A test's windows are destroyed with its fixture, before this runs; the
// window manager takes their frames down in its own time.
class SettleAfterEachTest final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { vitrine::testing::SettleDesktop(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
  return RUN_ALL_TESTS();
}
