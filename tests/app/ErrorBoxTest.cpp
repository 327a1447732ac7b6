#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/base/Exceptions.h"
#include "platform/qt/ErrorBox.h"

namespace vitrine {
namespace {

struct TextCase {
  const char* name;
  const char* message;
  const char* shown;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, PeriodRule) { EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(Cases, ErrorBoxTextTest,
                         ::testing::Values(TextCase{"LetterGetsAPeriod", "abc", "abc."},
                                           TextCase{"PeriodStays", "abc.", "abc."},
                                           TextCase{"ExclamationBelowPeriodStays", "abc!", "abc!"},
                                           TextCase{"SpaceBelowPeriodStays", "abc ", "abc "},
                                           TextCase{"CommaBelowPeriodStays", "abc,", "abc,"},
                                           TextCase{"SlashAbovePeriodGetsOne", "C:/", "C:/."},
                                           TextCase{"DigitGetsAPeriod", "error 5", "error 5."},
                                           TextCase{"NonAsciiLastCharacterGetsOne", "caf\xC3\xA9", "caf\xC3\xA9."},
                                           TextCase{"EmptyStaysEmpty", "", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

struct TitleCase {
  const char* name;
  const char* path;
  const char* title;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, NameWithoutFolderCutAtFirstDotRestLowerCase) {
  EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationTitleTest,
                         ::testing::Values(TitleCase{"CutAtFirstDot", "/x/My.Tool.exe", "My"},
                                           TitleCase{"UpperCaseAfterTheFirstLowered", "/usr/bin/VITRINE", "Vitrine"},
                                           TitleCase{"FirstCharacterKeptAsItIs", "/opt/vitrine", "vitrine"},
                                           TitleCase{"NoFolder", "Grabber.bin", "Grabber"},
                                           TitleCase{"DotInFolderIgnored", "/a.b/ToolName", "Toolname"},
                                           TitleCase{"LeadingDotGivesEmpty", "/x/.hidden", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

// What the error box showed, read while it is open, then closed with OK.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool okOnly = false;
};

// Reads the next error box once it is open, then presses its OK button.
std::shared_ptr<SeenBox> WatchNextBox() {
  auto seen = std::make_shared<SeenBox>();
  QTimer::singleShot(0, [seen] {
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; });
    if (box == nullptr) return;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->okOnly = box->standardButtons() == QMessageBox::Ok;
    box->button(QMessageBox::Ok)->click();
  });
  return seen;
}

TEST(ErrorGuard, FailureInAHandlerShowsTheBoxAndTheProgramGoesOn) {
  const auto seen = WatchNextBox();
  bool after = false;
  auto handler = Guarded([&] {
    throw EWriteError("Stream write error");
    after = true;
  });
  handler();
  EXPECT_FALSE(after);
  EXPECT_EQ(seen->text, QStringLiteral("Stream write error."));
  EXPECT_EQ(seen->title.toStdString(), ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
  EXPECT_TRUE(seen->okOnly);

  // The next handler runs as usual.
  bool ran = false;
  Guarded([&](int value) { ran = value == 7; })(7);
  EXPECT_TRUE(ran);
}

TEST(ErrorGuard, EveryFailureKindReachesTheBox) {
  const auto throwers = {+[] { throw EFCreateError("Cannot create file x"); }, +[] { throw EJPEG("JPEG error #1"); },
                         +[] { throw EStreamError("Stream read error!"); }, +[] { throw Exception("Plain"); }};
  const char* expected[] = {"Cannot create file x.", "JPEG error #1.", "Stream read error!", "Plain."};
  int i = 0;
  for (auto thrower : throwers) {
    const auto seen = WatchNextBox();
    RunGuarded(thrower);
    EXPECT_EQ(seen->text.toStdString(), expected[i++]);
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
  }
}

}  // namespace
}  // namespace vitrine
