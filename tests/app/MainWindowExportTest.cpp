// The save and clipboard commands as a person uses them: the menu items and
// the "Clip Board" button pressed with the pointer through the X server
// after a real grab, the save dialog filled by typing, the files opened by
// ImageMagick and the clipboard read by another X client.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/imageview/LayerCollection.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/StatusBar.h"
#include "tests/support/ErrorBoxWatcher.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Patterns.h"

namespace vitrine {
namespace {

using testing::ReadBytes;

// Runs `act` on the next window of type T once it is shown, inside the
// modal loop that shows it.
template <class T>
class OnNextWindow final : public QObject {
 public:
  explicit OnNextWindow(std::function<void(T&)> act) : act_(std::move(act)) { qApp->installEventFilter(this); }
  ~OnNextWindow() override { qApp->removeEventFilter(this); }
  bool ran = false;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && !seen_) {
      if (T* window = qobject_cast<T*>(object)) {
        seen_ = true;
        QPointer<T> guarded(window);
        QTimer::singleShot(0, this, [this, guarded] {
          if (guarded) act_(*guarded);
          ran = true;
        });
      }
    }
    return false;
  }

 private:
  std::function<void(T&)> act_;
  bool seen_ = false;
};

class MainWindowExport : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    // A new dialog opens in the working folder.
    ASSERT_TRUE(getcwd(cwd_, sizeof cwd_) != nullptr);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    // The clipboard as the program has it, served by Qt's event loop.
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow(MakeQtClipboard()));
    ASSERT_TRUE(ActivateMain());
  }

  void TearDown() override {
    MainWindowFixture::TearDown();
    ASSERT_EQ(chdir(cwd_), 0);
  }

  // A window beside the main window (not over it, where the pointer goes)
  // showing `picture`, selected in the tree and grabbed with the GRAB
  // button.
  void GrabWindowShowing(const Bitmap32& picture, bool argb = false) {
    const xcb_window_t window = Shown(picture, /*managed=*/false, QPoint(10, 10), argb);
    ASSERT_LT(10 + picture.Width(), form_->frameGeometry().left());
    ASSERT_NO_FATAL_FAILURE(Select(window));
    ASSERT_TRUE(ClickOn(*form_->cyBitBtn1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->ImgView321->Bitmap() == picture; }));
  }

  // Opens `menu` of the menu bar and presses `item`, with the pointer.
  void Press(QMenu* menu, QAction* item) {
    QMenuBar* bar = form_->MainMenu1;
    ASSERT_TRUE(ClickOn(*bar, bar->actionGeometry(menu->menuAction()).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible() && !menu->actionGeometry(item).isEmpty(); }));
    ASSERT_TRUE(ClickOn(*menu, menu->actionGeometry(item).center()));
  }

  // What the save dialog showed when it opened.
  struct DialogSeen {
    QString name;
    QString type;
  };

  // The dialog with the keyboard: waits for its focus, replaces the name by
  // `typed` (nothing: keeps it), optionally chooses the file type at
  // `typeIndex` with the pointer, then presses Return, or Escape when
  // `typed` is none.
  std::unique_ptr<OnNextWindow<QFileDialog>> FillDialog(std::optional<std::string> typed, DialogSeen* seen,
                                                        int typeIndex = -1) {
    return std::make_unique<OnNextWindow<QFileDialog>>([=, this](QFileDialog& dialog) {
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_TRUE(name != nullptr && types != nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog && name->hasFocus(); }))
          << "the dialog never took the keyboard";
      if (seen != nullptr) *seen = {name->text(), types->currentText()};
      if (!typed) {
        ASSERT_TRUE(Xdo({"key", "Escape"}));
        return;
      }
      if (typeIndex >= 0) {
        ASSERT_TRUE(ClickOn(*types));
        ASSERT_TRUE(QTest::qWaitFor([&] { return types->view()->isVisible(); }));
        QAbstractItemView* list = types->view();
        ASSERT_TRUE(ClickOn(*list->viewport(), list->visualRect(types->model()->index(typeIndex, 0)).center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible() && types->currentIndex() == typeIndex; }));
        ASSERT_TRUE(ClickOn(*name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }));
      }
      if (!typed->empty()) {
        ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
        ASSERT_TRUE(Xdo({"type", "--delay", "20", *typed}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == QString::fromStdString(*typed); }));
      }
      // Return once the dialog names the one file, as a person sees it.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList files = dialog.selectedFiles();
        return files.size() == 1 && !QFileInfo(files.first()).isDir();
      })) << dialog.selectedFiles().join(',').toStdString();
      ASSERT_TRUE(Xdo({"key", "Return"}));
    });
  }

  // ImageMagick's word on a file: "<format> <width>x<height>".
  static std::string Identify(const std::string& path) {
    QProcess identify;
    identify.start("identify", {"-format", "%m %wx%h", QString::fromStdString(path)});
    identify.waitForFinished();
    return identify.readAllStandardOutput().toStdString();
  }

  // ImageMagick's comparison of a file with `picture`: the PSNR in dB
  // (inf for identical pictures).
  std::string Compare(const std::string& path, const Bitmap32& picture) {
    const std::string reference = folder_ / "reference.png";
    QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                 QImage::Format_RGB32);
    EXPECT_TRUE(image.save(QString::fromStdString(reference)));
    QProcess compare;
    compare.start("compare",
                  {"-metric", "PSNR", QString::fromStdString(path), QString::fromStdString(reference), "null:"});
    compare.waitForFinished();
    std::remove(reference.c_str());
    return compare.readAllStandardError().trimmed().toStdString();
  }

  static double Psnr(const std::string& text) { return text == "inf" ? 1000.0 : std::stod(text); }

  char cwd_[4096] = {};
  testing::ScratchFolder folder_;
};

TEST_F(MainWindowExport, SavedFilesOpenInOtherProgramsAndTheDialogRemembers) {
  const Bitmap32 picture = testing::SmoothPicture(160, 120, 4);
  GrabWindowShowing(picture);
  const std::string bmp = folder_ / "shot.bmp";

  // To BMP, typing a path without an extension and choosing "All files".
  DialogSeen first;
  {
    const auto fill = FillDialog((folder_ / "shot").c_str(), &first, 1);
    Press(form_->SaveBMP1, form_->oBMP1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.type, "BMP (*.bmp)");
  EXPECT_EQ(Identify(bmp), "BMP3 160x120");  // BMP with a 40-byte information header
  EXPECT_EQ(Compare(bmp, picture), "inf");
  EXPECT_EQ(form_->Export->SaveDialog1.FileName, bmp);
  EXPECT_EQ(form_->Export->SaveDialog1.FilterIndex, 2);

  // To JPG opens on that path with "All files" chosen; accepted as it is,
  // the .bmp name gets JPEG bytes.
  DialogSeen second;
  {
    const auto fill = FillDialog("", &second);
    Press(form_->SaveBMP1, form_->oJPG1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  EXPECT_EQ(second.name, "shot.bmp");
  EXPECT_EQ(second.type, "All files (*.*)");
  EXPECT_EQ(Identify(bmp), "JPEG 160x120");
  EXPECT_GT(Psnr(Compare(bmp, picture)), 35.0);

  // A new name gets ".jpg".
  const std::string jpg = folder_ / "photo.jpg";
  {
    const auto fill = FillDialog("photo", nullptr);
    Press(form_->SaveBMP1, form_->oJPG1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  EXPECT_EQ(Identify(jpg), "JPEG 160x120");
  EXPECT_GT(Psnr(Compare(jpg, picture)), 35.0);
  const testing::DecodedJpeg decoded = testing::DecodeJpeg(ReadBytes(jpg));
  EXPECT_LT(testing::MeanChannelDifference(decoded.pixels, picture), 2.0);
}

TEST_F(MainWindowExport, PngSavesThePictureExactlyFullAndPartial) {
  const Bitmap32 picture = testing::SmoothPicture(300, 200, 5);
  GrabWindowShowing(picture);
  DialogSeen seen;
  {
    const auto fill = FillDialog("shot", &seen);
    Press(form_->SaveBMP1, form_->oPNG1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  EXPECT_EQ(seen.type, "PNG (*.png)");
  const std::string png = folder_ / "shot.png";
  EXPECT_EQ(Identify(png), "PNG 300x200");
  EXPECT_EQ(Compare(png, picture), "inf");

  Press(form_->View1, form_->ImageArea1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->AreaLayer() != nullptr; }));
  form_->ImgView321->repaint();
  ASSERT_NE(AreaBitmap, nullptr);
  const Bitmap32 lens = *AreaBitmap;
  ASSERT_FALSE(lens.Empty());
  {
    const auto fill = FillDialog("lens", nullptr);
    Press(form_->SaveBMP1, form_->PartialPNG1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  const std::string partial = folder_ / "lens.png";
  EXPECT_EQ(Identify(partial), "PNG " + std::to_string(lens.Width()) + "x" + std::to_string(lens.Height()));
  EXPECT_EQ(Compare(partial, lens), "inf");
}

// A depth-32 window's grab saved by "To PNG" keeps the window's alpha
// (RGBA); the lens's picture is opaque, so "Partial PNG" stays RGB. As
// two other programs decode them.
TEST_F(MainWindowExport, PngOfADepth32WindowKeepsItsAlphaThePartialOneIsRgb) {
  if (client_.ArgbVisual() == 0) GTEST_SKIP() << "the server has no depth-32 visual";
  const Bitmap32 picture = testing::AlphaPattern(200, 150, 6);
  ASSERT_NO_FATAL_FAILURE(GrabWindowShowing(picture, /*argb=*/true));
  {
    const auto fill = FillDialog("alpha", nullptr);
    Press(form_->SaveBMP1, form_->oPNG1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  Press(form_->View1, form_->ImageArea1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->AreaLayer() != nullptr; }));
  form_->ImgView321->repaint();
  ASSERT_NE(AreaBitmap, nullptr);
  const Bitmap32 lens = *AreaBitmap;
  {
    const auto fill = FillDialog("lens", nullptr);
    Press(form_->SaveBMP1, form_->PartialPNG1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  }
  for (const testing::DecodedPng& decoded :
       {testing::DecodedByImageMagick(folder_ / "alpha.png"), testing::DecodedByPillow(folder_ / "alpha.png")}) {
    EXPECT_TRUE(decoded.hasAlpha);
    EXPECT_TRUE(decoded.pixels == picture);
  }
  for (const testing::DecodedPng& decoded :
       {testing::DecodedByImageMagick(folder_ / "lens.png"), testing::DecodedByPillow(folder_ / "lens.png")}) {
    EXPECT_FALSE(decoded.hasAlpha);
    EXPECT_TRUE(decoded.pixels == lens);
  }
}

TEST_F(MainWindowExport, CancellingTouchesNothingAndForgetsNothing) {
  GrabWindowShowing(testing::SmoothPicture(40, 30));
  form_->Export->SaveDialog1.FileName = folder_ / "kept.bmp";
  form_->Export->SaveDialog1.FilterIndex = 2;
  for (QAction* item : {form_->oBMP1, form_->oJPG1, form_->PartialBMP1, form_->PartialJPG1}) {
    SCOPED_TRACE(item->text().toStdString());
    const auto fill = FillDialog(std::nullopt, nullptr);
    Press(form_->SaveBMP1, item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
    EXPECT_TRUE(testing::Names(folder_.Path()).empty());
    EXPECT_EQ(form_->Export->SaveDialog1.FileName, folder_ / "kept.bmp");
    EXPECT_EQ(form_->Export->SaveDialog1.FilterIndex, 2);
  }
}

TEST_F(MainWindowExport, FailuresReachTheErrorBoxAndWriteNothing) {
  GrabWindowShowing(testing::SmoothPicture(40, 30));
  // An earlier save opens the dialog in the scratch folder.
  form_->Export->SaveDialog1.FileName = folder_ / "earlier.bmp";
  struct FailureCase {
    QAction* item;
    std::string typed;
    std::string message;
  };
  // No lens has been painted: the partial image is empty.
  const FailureCase cases[] = {
      {form_->oBMP1, "missing/shot",
       "Cannot create file \"" + (folder_ / "missing/shot.bmp") + "\". No such file or directory."},
      {form_->oJPG1, "missing/shot",
       "Cannot create file \"" + (folder_ / "missing/shot.jpg") + "\". No such file or directory."},
      {form_->PartialJPG1, "partial", "There is no picture to save."},
  };
  testing::ErrorBoxWatcher boxes;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.item->text().toStdString());
    const std::size_t before = boxes.Boxes().size();
    const auto fill = FillDialog(c.typed, nullptr);
    Press(form_->SaveBMP1, c.item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran && boxes.Boxes().size() == before + 1; }));
    EXPECT_EQ(boxes.Boxes().back().text.toStdString(), c.message);
    EXPECT_EQ(boxes.Boxes().back().icon, QMessageBox::Critical);
    EXPECT_TRUE(testing::Names(folder_.Path()).empty());
  }
  // The empty partial image as BMP: a well-formed 54-byte file.
  const auto fill = FillDialog("partial", nullptr);
  Press(form_->SaveBMP1, form_->PartialBMP1);
  const std::string partial = folder_ / "partial.bmp";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  EXPECT_EQ(ReadBytes(partial).size(), 54u);
}

TEST_F(MainWindowExport, TheClipboardServesTheGrabToAnotherClient) {
  const Bitmap32 picture = testing::NoisePicture(90, 70);
  GrabWindowShowing(picture);
  const auto imageTypes = [] {
    QStringList types;
    const testing::ClientRun run = testing::ClipboardTargets();
    for (const QByteArray& line : run.out.split('\n')) {
      if (line.startsWith("image/")) types << QString::fromLatin1(line);
    }
    return run.exitCode == 0 ? types : QStringList{"(no owner)"};
  };
  const auto served = [] { return QImage::fromData(testing::ClipboardContent("image/png").out, "PNG"); };
  const auto matches = [&](const QImage& image) {
    if (image.size() != QSize(picture.Width(), picture.Height())) return false;
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFFu) != (picture.Pixel(x, y) & 0xFFFFFFu)) return false;
      }
    }
    return true;
  };

  // "Clip Board", then "Send To ClipBoard" over another program's text.
  ASSERT_TRUE(ClickOn(*form_->cyBitBtn2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return imageTypes() == QStringList{"image/png"}; }));
  EXPECT_TRUE(matches(served()));
  ASSERT_EQ(testing::RunWhileServing("xclip", {"-selection", "clipboard", "-i"}, "text").exitCode, 0);
  Press(form_->Utils1, form_->SendToClipBoard1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return imageTypes() == QStringList{"image/png"}; }));
  EXPECT_TRUE(matches(served()));

  // No lens yet: "Partial To ClipBoard" empties the clipboard.
  Press(form_->Utils1, form_->PartialToClipBoard1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return imageTypes() == QStringList{"(no owner)"}; }));
}

TEST_F(MainWindowExport, AClipboardAnotherClientTookLaterShowsCannotOpenClipboard) {
  GrabWindowShowing(testing::SmoothPicture(20, 20));
  // A pointer click through the server would give the program a moment
  // later than the other client's, and the click would rightly win; the
  // command runs from inside the program so its last moment stays older.
  testing::ClipboardHolder holder;
  testing::ErrorBoxWatcher boxes;
  form_->SendToClipBoard1->trigger();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Cannot open clipboard.");
  EXPECT_EQ(holder.Owner(), holder.Window());
  EXPECT_EQ(testing::ClipboardContent("UTF8_STRING").out, "held");
}

// "Image Area" and "Partial BMP" from the menus with the pointer: the file
// holds what the lens showed, the view pixels under it at zoom 1, without
// the bevel.
TEST_F(MainWindowExport, PartialBmpSavesWhatTheLensShows) {
  const Bitmap32 picture = testing::SmoothPicture(300, 200, 9);
  GrabWindowShowing(picture);
  Press(form_->View1, form_->ImageArea1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->AreaLayer() != nullptr; }));
  form_->ImgView321->repaint();
  const FloatRect at = form_->AreaLayer()->Location();
  Bitmap32 under(128, 128);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      under.SetPixel(x, y, picture.Pixel(static_cast<int>(at.left) + x, static_cast<int>(at.top) + y));
    }
  }
  const std::string bmp = folder_ / "lens.bmp";
  const auto fill = FillDialog("lens", nullptr);
  Press(form_->SaveBMP1, form_->PartialBMP1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fill->ran; }));
  EXPECT_EQ(Identify(bmp), "BMP3 128x128");
  EXPECT_EQ(Compare(bmp, under), "inf");
}

// A 3 × 3 picture in "Stretch": the lens's picture would be thousands of
// view pixels across, too large to make. The partial commands say so
// instead of taking out the lens picture painted before, and write nothing.
TEST_F(MainWindowExport, PartialCommandsOnALensTooLargeToMakeSayWhyAndTakeNothingOut) {
  GrabWindowShowing(testing::SmoothPicture(3, 3));
  Press(form_->View1, form_->ImageArea1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->AreaLayer() != nullptr; }));
  form_->ImgView321->repaint();
  ASSERT_EQ(AreaBitmap->Width(), 128);
  ASSERT_TRUE(ClickOn(*form_->rgScaleMode->Item(1), QPoint(6, 6)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->rgScaleMode->ItemIndex() == 1; }));
  form_->ImgView321->repaint();
  const QString size = form_->StatusBar1->PanelText(1);  // "Width 17707  Height 19072"
  const QStringList numbers = size.split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(numbers.size(), 4) << size.toStdString();
  ASSERT_GT(numbers[1].toLongLong() * numbers[3].toLongLong() * 4, std::int64_t{256} << 20) << size.toStdString();
  EXPECT_TRUE(AreaBitmap->Empty());
  const std::string message =
      "The lens picture is too large to make: " + numbers[1].toStdString() + " x " + numbers[3].toStdString() + ".";

  ASSERT_EQ(testing::RunWhileServing("xclip", {"-selection", "clipboard", "-i"}, "text").exitCode, 0);
  testing::ErrorBoxWatcher boxes;
  const std::pair<QMenu*, QAction*> commands[] = {{form_->SaveBMP1, form_->PartialBMP1},
                                                  {form_->SaveBMP1, form_->PartialJPG1},
                                                  {form_->SaveBMP1, form_->PartialPNG1},
                                                  {form_->Utils1, form_->PartialToClipBoard1}};
  for (const auto& [menu, item] : commands) {
    SCOPED_TRACE(item->text().toStdString());
    const std::size_t before = boxes.Boxes().size();
    Press(menu, item);
    // Said before any save dialog would ask for a name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Boxes().size() == before + 1; }));
    EXPECT_EQ(boxes.Boxes().back().text.toStdString(), message);
  }
  EXPECT_TRUE(testing::Names(folder_.Path()).empty());
  EXPECT_EQ(testing::ClipboardContent("UTF8_STRING").out, "text");
}

}  // namespace
}  // namespace vitrine
