#include "platform/qt/ErrorBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <cstddef>
#include <iterator>

#include "platform/base/Exceptions.h"
#include "tests/support/ErrorBoxWatcher.h"

namespace vitrine {
namespace {

using testing::ErrorBoxWatcher;

TEST(ErrorGuard, FailureInAHandlerShowsTheBoxAndTheProgramGoesOn) {
  const ErrorBoxWatcher boxes;
  bool after = false;
  auto handler = Guarded([&] {
    throw EWriteError("Stream write error");
    after = true;
  });
  handler();
  EXPECT_FALSE(after);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const auto& seen = boxes.Boxes()[0];
  EXPECT_EQ(seen.text, QStringLiteral("Stream write error."));
  EXPECT_EQ(seen.title.toStdString(), ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_TRUE(seen.okOnly);

  // The next handler runs as usual.
  bool ran = false;
  Guarded([&](int value) { ran = value == 7; })(7);
  EXPECT_TRUE(ran);
}

TEST(ErrorGuard, EveryFailureKindReachesTheBox) {
  const auto throwers = {+[] { throw EFCreateError("Cannot create file x"); }, +[] { throw EJPEG("JPEG error #1"); },
                         +[] { throw EStreamError("Stream read error!"); }, +[] { throw Exception("Plain"); }};
  const char* expected[] = {"Cannot create file x.", "JPEG error #1.", "Stream read error!", "Plain."};
  const ErrorBoxWatcher boxes;
  for (auto thrower : throwers) RunGuarded(thrower);
  ASSERT_EQ(boxes.Boxes().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(boxes.Boxes()[i].text.toStdString(), expected[i]);
    EXPECT_EQ(boxes.Boxes()[i].icon, QMessageBox::Critical);
  }
}

}  // namespace
}  // namespace vitrine
