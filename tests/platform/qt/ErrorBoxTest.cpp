#include "platform/qt/ErrorBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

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

// What the error box's text label was told to render, seen before the
// watcher answers the box.
class MessageLabelWatcher final : public QObject {
 public:
  MessageLabelWatcher() { QCoreApplication::instance()->installEventFilter(this); }
  ~MessageLabelWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
  std::vector<std::pair<QString, Qt::TextFormat>> seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::WindowActivate) {
      if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        seen.emplace_back(label->text(), label->textFormat());
      }
    }
    return false;
  }
};

// A file name that reads as markup: the box shows it as typed, tags and all,
// not underlined in large red letters with the tags gone.
TEST(ErrorGuard, TheMessageIsPlainTextWhateverItHolds) {
  const std::string message = "Cannot create file \"/tmp/ro/<u>x <font color=red size=7>BIG.bmp\". Permission denied";
  const ErrorBoxWatcher boxes;
  // Installed last, so it sees the box first.
  const MessageLabelWatcher labels;
  RunGuarded([&] { throw EFCreateError(message); });
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  ASSERT_EQ(labels.seen.size(), 1u);
  EXPECT_EQ(labels.seen[0].first.toStdString(), message + ".");
  EXPECT_EQ(labels.seen[0].second, Qt::PlainText);
}

}  // namespace
}  // namespace vitrine
