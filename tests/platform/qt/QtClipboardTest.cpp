// The clipboard as another X client reads it.
#include "platform/qt/QtClipboard.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "tests/support/ExportFiles.h"
#include "tests/support/OtherClient.h"
#include "tests/support/QtWindows.h"

namespace vitrine {
namespace {

using testing::ClipboardContent;
using testing::ClipboardTargets;

class QtClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A shown window: the program has met the server's clock, as it has
    // whenever a person copies.
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  static QStringList ImageTypes() {
    const testing::ClientRun run = ClipboardTargets();
    QStringList types;
    if (run.exitCode != 0) return {QStringLiteral("(no owner)")};
    for (const QByteArray& line : run.out.split('\n')) {
      if (line.startsWith("image/")) types << QString::fromLatin1(line);
    }
    return types;
  }

  QWidget window_;
  std::unique_ptr<Clipboard> clipboard_ = MakeQtClipboard();
};

TEST_F(QtClipboardTest, AnotherClientGetsOneOpaquePngOfThePicture) {
  // Take the clipboard from another program first.
  ASSERT_EQ(testing::RunWhileServing("xclip", {"-selection", "clipboard", "-i"}, "some text").exitCode, 0);
  testing::CatchUpQtTime(window_);  // the person's copy comes after the other program's
  Bitmap32 picture = testing::NoisePicture(123, 45);
  picture.SetPixel(0, 0, Color32(10, 20, 30, 0));  // alpha is not carried
  ASSERT_TRUE(clipboard_->PlacePicture(picture));

  EXPECT_EQ(ImageTypes(), QStringList{"image/png"});
  // Nothing else: the text is gone, the rest are the selection protocol's
  // own targets.
  QStringList targets = QString::fromLatin1(ClipboardTargets().out).split('\n', Qt::SkipEmptyParts);
  targets.sort();
  EXPECT_EQ(targets, (QStringList{"MULTIPLE", "SAVE_TARGETS", "TARGETS", "TIMESTAMP", "image/png"}));

  const testing::ClientRun png = ClipboardContent("image/png");
  ASSERT_EQ(png.exitCode, 0);
  const QImage image = QImage::fromData(png.out, "PNG");
  ASSERT_EQ(image.width(), 123);
  ASSERT_EQ(image.height(), 45);
  EXPECT_FALSE(image.hasAlphaChannel());
  int wrong = 0;
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 123; ++x) wrong += (image.pixel(x, y) & 0xFFFFFFu) != (picture.Pixel(x, y) & 0xFFFFFFu);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(QtClipboardTest, AnEmptyPictureEmptiesTheClipboard) {
  ASSERT_TRUE(clipboard_->PlacePicture(testing::SmoothPicture(8, 8)));
  ASSERT_EQ(ImageTypes(), QStringList{"image/png"});
  for (const Bitmap32& empty : {Bitmap32(), Bitmap32(4, 0)}) {
    ASSERT_TRUE(clipboard_->PlacePicture(empty));
    EXPECT_EQ(ImageTypes(), QStringList{"(no owner)"});
  }
  // Another program's content goes too.
  ASSERT_EQ(testing::RunWhileServing("xclip", {"-selection", "clipboard", "-i"}, "text").exitCode, 0);
  testing::CatchUpQtTime(window_);
  ASSERT_TRUE(clipboard_->PlacePicture(Bitmap32()));
  EXPECT_EQ(ImageTypes(), QStringList{"(no owner)"});
}

TEST_F(QtClipboardTest, AClipboardTakenLaterByAnotherClientStaysItsOwn) {
  testing::ClipboardHolder holder;
  EXPECT_FALSE(clipboard_->PlacePicture(testing::SmoothPicture(8, 8)));
  EXPECT_EQ(holder.Owner(), holder.Window());
  EXPECT_FALSE(clipboard_->PlacePicture(Bitmap32()));
  EXPECT_EQ(holder.Owner(), holder.Window());
  // What it holds is still served.
  const testing::ClientRun text = ClipboardContent("UTF8_STRING");
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_EQ(text.out, "held");
}

}  // namespace
}  // namespace vitrine
