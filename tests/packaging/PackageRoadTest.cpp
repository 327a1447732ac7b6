// The road of one grab on the program as the Debian package installs it
// (extracted from the package the build made, and copied where an ordinary
// user can reach it whatever folder the build is in), started as that user
// in a folder of no importance, and driven only as a person would: pointer
// and keys through the X server, the results read from the files, the
// clipboard and the screen. Where the controls are is read from a twin of
// the main window made in this process with the same code, fonts and
// screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/LensBand.h"
#include "tests/support/OtherClient.h"
#include "tests/support/Patterns.h"
#include "tests/support/QtWindows.h"
#include "tests/support/RealUser.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WindowsFixture.h"

namespace vitrine {
namespace {

using testing::Part;

constexpr int kWaitMs = 15000;
constexpr uid_t kNobody = 65534;
constexpr xcb_keysym_t kControl = 0xffe3;

// The picture as a file decoder gives it back: QImage reads BMP and PNG.
Bitmap32 Decoded(const QImage& read) {
  const QImage image = read.convertToFormat(QImage::Format_RGB32);
  Bitmap32 pixels(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) pixels.SetPixel(x, y, image.pixel(x, y) | 0xFF000000u);
  }
  return pixels;
}

// Where `part` is found in `picture`, pixel for pixel; none when nowhere.
std::optional<QPoint> Within(const Bitmap32& picture, const Bitmap32& part) {
  for (int top = 0; top + part.Height() <= picture.Height(); ++top) {
    for (int left = 0; left + part.Width() <= picture.Width(); ++left) {
      if (picture.Pixel(left, top) == part.Pixel(0, 0) &&
          Part(picture, left, top, part.Width(), part.Height()) == part) {
        return QPoint(left, top);
      }
    }
  }
  return std::nullopt;
}

int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)));
  }
  return most;
}

// A folder of the test's own, owned by the user the program runs as.
std::string OwnedFolder(const testing::ScratchFolder& scratch, const std::string& name, uid_t user) {
  const std::string path = scratch / name;
  std::filesystem::create_directory(path);
  if (geteuid() == 0) {
    EXPECT_EQ(chown(path.c_str(), user, user), 0) << std::strerror(errno);
  }
  EXPECT_EQ(chmod(path.c_str(), 0700), 0);
  return path;
}

class PackageRoad : public testing::WindowsFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowsFixture::SetUp());
    ASSERT_TRUE(user_.Ok());
    ASSERT_TRUE(std::filesystem::is_directory(VITRINE_PACKAGE_ROOT)) << VITRINE_PACKAGE_ROOT;
    // The twin has shown where its controls are; it makes way for the
    // program.
    twin_ = form_.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(twin_));
    form_->hide();

    // Root may write anywhere: the program runs as an ordinary user, with a
    // home, a temporary folder and a runtime folder of its own.
    const uid_t person = geteuid() == 0 ? kNobody : geteuid();
    home_ = OwnedFolder(scratch_, "home", person);
    tmp_ = OwnedFolder(scratch_, "tmp", person);
    runtime_ = OwnedFolder(scratch_, "runtime", person);
    saves_ = OwnedFolder(scratch_, "saves", person);
    // A folder the person may not write in.
    closed_ = scratch_ / "closed";
    std::filesystem::create_directory(closed_);
    ASSERT_EQ(chmod(closed_.c_str(), 0555), 0);
    ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
    // The build may sit in a folder only its owner enters (a home, say):
    // the installed tree is copied, modes kept, beside the user's folders.
    const std::string installed = scratch_ / "installed";
    std::error_code copied;
    std::filesystem::copy(VITRINE_PACKAGE_ROOT, installed,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          copied);
    ASSERT_FALSE(copied) << copied.message();
    program_path_ = installed + "/usr/bin/vitrine";
    ASSERT_TRUE(std::filesystem::is_regular_file(program_path_));
    const std::string start = scratch_ / "start";
    {
      std::ofstream script(start);
      script << "#!/bin/sh\ncd " << home_ << " || exit 1\n";
      if (geteuid() == 0) {
        script << "exec setpriv --reuid=" << kNobody << " --regid=" << kNobody << " --clear-groups ";
      } else {
        script << "exec ";
      }
      script << program_path_ << "\n";
    }
    ASSERT_EQ(chmod(start.c_str(), 0755), 0);
    program_ = std::make_unique<testing::StartedProgram>(
        start, std::vector<std::string>{"HOME=" + home_, "TMPDIR=" + tmp_, "XDG_RUNTIME_DIR=" + runtime_});
    ASSERT_NE(program_->Pid(), 0) << "cannot start " << start;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main_ = Find("Choose a window from")) != 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveWindow() == main_; }, kWaitMs)) << "the program is not active";
  }

  void TearDown() override {
    user_.LetGo();
    program_.reset();
    WindowsFixture::TearDown();
  }

  // The sizes of the pictures in a window's _NET_WM_ICON, in their order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> IconSizes(xcb_window_t window) {
    xcb_connection_t* c = client_.get();
    const xcb::Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, client_.Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1u << 20), nullptr));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    if (!reply || reply->format != 32) return sizes;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const std::size_t count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    for (std::size_t at = 0; at + 2 <= count;) {
      const std::uint64_t pixels = std::uint64_t{values[at]} * values[at + 1];
      if (at + 2 + pixels > count) break;
      sizes.emplace_back(values[at], values[at + 1]);
      at += 2 + static_cast<std::size_t>(pixels);
    }
    return sizes;
  }

  // The program's managed window whose title starts with `title`, 0 when
  // it has none shown.
  xcb_window_t Find(const std::string& title) {
    for (const xcb_window_t w : Property(client_.Screen().root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
      const auto pid = Property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (pid.empty() || static_cast<pid_t>(pid[0]) != program_->Pid()) continue;
      if (TextProperty(w, "_NET_WM_NAME").rfind(title, 0) == 0) return w;
    }
    return 0;
  }

  // An override-redirect window of another client showing `picture`, at
  // the top of the stack, beside the main window.
  xcb_window_t Show(const Bitmap32& picture, QPoint at, const char* title) {
    const xcb_window_t window = client_.Create({at.x(), at.y(), picture.Width(), picture.Height()});
    client_.SetNetWmName(window, title);
    EXPECT_TRUE(client_.MapAndWait(window));
    client_.Draw(window, picture);
    EXPECT_TRUE(client_.Sync());
    return window;
  }

  // Where a point of the twin's client area is on the program's window.
  QPoint OnProgram(const QWidget& control, QPoint local) { return ServerPosition(main_) + control.mapTo(twin_, local); }
  QPoint OnProgram(const QWidget& control) { return OnProgram(control, control.rect().center()); }

  // Opens a menu of the menu bar with the pointer and chooses its `item`
  // with the keys (Down to it, separators skipped, then Return).
  void Choose(QMenu* menu, QAction* item) {
    int index = -1;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) ++index;
      if (action == item) break;
    }
    ASSERT_GE(index, 0);
    const QRect title = twin_->MainMenu1->actionGeometry(menu->menuAction());
    ASSERT_TRUE(ClickAt(OnProgram(*twin_->MainMenu1, title.center())));
    std::vector<std::string> keys{"key", "--delay", "60"};
    for (int i = 0; i <= index; ++i) keys.push_back("Down");
    keys.push_back("Return");
    ASSERT_TRUE(Xdo(keys));
  }

  // The program's active window other than the main one, once it has it.
  xcb_window_t ActiveDialog() {
    xcb_window_t dialog = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          dialog = ActiveWindow();
          const auto pid = Property(dialog, "_NET_WM_PID", XCB_ATOM_CARDINAL);
          return dialog != main_ && !pid.empty() && static_cast<pid_t>(pid[0]) == program_->Pid();
        },
        kWaitMs));
    return dialog;
  }

  // The program's window titled `title` becomes active after `open`, and
  // goes when `closeKey` is pressed; the main window is active again.
  void OpensAndCloses(const std::string& title, const std::function<void()>& open, const std::string& closeKey) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Find(title) != 0 && ActiveWindow() == Find(title); }, kWaitMs)) << title;
    ASSERT_TRUE(Xdo({"key", closeKey}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Find(title) == 0; }, kWaitMs)) << title;
    ASSERT_TRUE(MainActiveAgain());
  }

  bool MainActiveAgain() {
    return QTest::qWaitFor([&] { return ActiveWindow() == main_; }, kWaitMs);
  }

  // Chooses the save command `item` of "Save File", types `path` into the
  // save dialog's name field (which has the focus) and presses Return.
  void SaveAs(QAction* item, const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(Choose(twin_->SaveBMP1, item));
    const xcb_window_t dialog = ActiveDialog();
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
    ASSERT_TRUE(Xdo({"type", "--delay", "15", path}));
    ASSERT_TRUE(Xdo({"key", "Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveWindow() != dialog; }, kWaitMs));
  }

  // The file once the program has written it whole (it writes beside the
  // name and renames).
  std::vector<std::uint8_t> Written(const std::string& path) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(path); }, kWaitMs)) << path;
    return testing::ReadBytes(path);
  }

  // The main window's pixels once the lens shows as a band `width` view
  // pixels wide (the frame's handles `width` + 1 apart).
  std::optional<testing::Band> BandOfWidth(int width) {
    std::optional<testing::Band> band;
    const bool shown = QTest::qWaitFor(
        [&] {
          band = testing::FindBand(user_.Pixels(main_));
          return band && band->Width() == width + 1;
        },
        kWaitMs);
    return shown ? band : std::nullopt;
  }

  testing::RealUser user_;
  testing::ScratchFolder scratch_;
  std::string home_, tmp_, runtime_, saves_, closed_, program_path_;
  TChooseForm* twin_ = nullptr;
  std::unique_ptr<testing::StartedProgram> program_;
  xcb_window_t main_ = 0;
};

TEST_F(PackageRoad, OneGrabFromTheTreeToTheFilesTheClipboardAndTheWindowsAround) {
  // The version the package's program carries survived its stripping.
  EXPECT_NE(TextProperty(main_, "_NET_WM_NAME").find("    Ver 1.0.0.1"), std::string::npos);
  // The window's icon comes in every size of the icon theme's pictures.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> icons;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !(icons = IconSizes(main_)).empty(); }, kWaitMs)) << "no window icon";
  std::vector<std::uint32_t> widths;
  for (const auto& [width, height] : icons) {
    EXPECT_EQ(width, height);
    widths.push_back(width);
  }
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (std::vector<std::uint32_t>{16, 22, 24, 32, 48, 64, 128, 256}));

  // Two windows of another client left of the main window; the first one
  // on top of the stack, so it heads the tree.
  const Bitmap32 picture = testing::SmoothPicture(240, 180, 5);
  constexpr std::uint32_t kSecond = 0xFF2080C0u;
  Bitmap32 second(120, 90);
  std::fill(second.Bits(), second.Bits() + second.PixelCount(), kSecond);
  ASSERT_LT(10 + picture.Width(), ServerPosition(main_).x());
  const xcb_window_t secondWindow = Show(second, QPoint(10, 260), "road second");
  const xcb_window_t pictureWindow = Show(picture, QPoint(10, 10), "road picture");

  // Tick "Show Not Visible"; the tree, given the focus by a click on its
  // free lower edge, selects its first node; GRAB.
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->Visible, QPoint(8, twin_->Visible->height() / 2))));
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
  ASSERT_TRUE(Xdo({"key", "Home"}));
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn1)));

  // Save File > To JPG, then To BMP, through the save dialog with typed
  // names.
  const std::string jpg = saves_ + "/photo.jpg";
  ASSERT_NO_FATAL_FAILURE(SaveAs(twin_->oJPG1, jpg));
  const testing::DecodedJpeg decoded = testing::DecodeJpeg(Written(jpg));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.pixels.Width(), picture.Width());
  ASSERT_EQ(decoded.pixels.Height(), picture.Height());
  EXPECT_LT(testing::MeanChannelDifference(decoded.pixels, picture), 2.0);
  ASSERT_TRUE(MainActiveAgain());
  const std::string bmp = saves_ + "/exact.bmp";
  ASSERT_NO_FATAL_FAILURE(SaveAs(twin_->oBMP1, bmp));
  const std::vector<std::uint8_t> bmpBytes = Written(bmp);
  EXPECT_TRUE(Decoded(QImage::fromData(bmpBytes.data(), static_cast<int>(bmpBytes.size()), "BMP")) == picture);
  ASSERT_TRUE(MainActiveAgain());

  // Clip Board: another client finds one image type, with the picture.
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn2)));
  QByteArray png;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const testing::ClientRun types = testing::ClipboardTargets();
        if (!types.finished || types.exitCode != 0 || !types.out.contains("image/")) return false;
        EXPECT_EQ(types.out.count("image/"), 1) << types.out.toStdString();
        png = testing::ClipboardContent(QStringLiteral("image/png")).out;
        return true;
      },
      kWaitMs));
  EXPECT_TRUE(Decoded(QImage::fromData(png, "PNG")) == picture);

  // View > Image Area; Ctrl held on the band's right handle widens both
  // sides by 10; Save File > Partial BMP holds what the lens shows: the
  // picture under it, one to one.
  ASSERT_NO_FATAL_FAILURE(Choose(twin_->View1, twin_->ImageArea1));
  const std::optional<testing::Band> band = BandOfWidth(128);
  ASSERT_TRUE(band) << "no lens after Image Area";
  const testing::WindowPoint handle{band->bottomRight.x, band->topLeft.y + band->Height() / 2};
  user_.MoveTo(main_, handle.x, handle.y);
  user_.KeyDown(kControl);
  user_.Press(1);
  for (int step = 1; step <= 4; ++step) user_.MoveTo(main_, handle.x + 10 * step / 4, handle.y);
  user_.Release(1);
  user_.KeyUp(kControl);
  const std::optional<testing::Band> wider = BandOfWidth(148);
  ASSERT_TRUE(wider) << "the Ctrl-drag did not widen the lens";
  const std::string lens = saves_ + "/lens.bmp";
  ASSERT_NO_FATAL_FAILURE(SaveAs(twin_->PartialBMP1, lens));
  const std::vector<std::uint8_t> lensBytes = Written(lens);
  const Bitmap32 partial = Decoded(QImage::fromData(lensBytes.data(), static_cast<int>(lensBytes.size()), "BMP"));
  EXPECT_EQ(partial.Width(), 148);
  EXPECT_EQ(partial.Height(), 128);
  EXPECT_TRUE(Within(picture, partial)) << "the partial image is not the picture under the lens";
  ASSERT_TRUE(MainActiveAgain());

  // Viewer opens and closes (the window manager's close, Alt+F4).
  ASSERT_NO_FATAL_FAILURE(OpensAndCloses(
      "ViewerForm", [&] { ASSERT_TRUE(ClickAt(OnProgram(*twin_->cyBitBtn3))); }, "alt+F4"));

  // About > About opens; Return closes it.
  ASSERT_NO_FATAL_FAILURE(OpensAndCloses(
      "About", [&] { Choose(twin_->About, twin_->About1); }, "Return"));

  // A save into a folder the person may not write in: the error box with
  // the system's reason, and the program goes on. The box reads as the
  // same box made here with the expected message: pixel for pixel, as both
  // are drawn by the same code in the same fonts.
  const std::string refused = closed_ + "/shot.bmp";
  ASSERT_NO_FATAL_FAILURE(SaveAs(twin_->oBMP1, refused));
  const xcb_window_t box = ActiveDialog();
  ASSERT_NE(box, 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return TextProperty(box, "_NET_WM_NAME") == "vitrine"; }, kWaitMs));
  const Bitmap32 shown = user_.Pixels(box);
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(MainActiveAgain());
  EXPECT_TRUE(testing::Names(closed_).empty());
  {
    QMessageBox expected(
        QMessageBox::Critical, QStringLiteral("vitrine"),
        QString::fromStdString(ErrorBoxText("Cannot create file \"" + refused + "\". Permission denied.")),
        QMessageBox::Ok, twin_);
    expected.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&expected));
    ASSERT_TRUE(testing::Activate(expected, client_));
    const auto own = static_cast<xcb_window_t>(expected.winId());
    Bitmap32 drawn;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (drawn = user_.Pixels(own)) == shown; }, kWaitMs))
        << "the error box differs from one saying the expected message (" << shown.Width() << "x" << shown.Height()
        << " against " << drawn.Width() << "x" << drawn.Height() << ")";
  }
  client_.RequestActivation(main_);
  ASSERT_TRUE(MainActiveAgain());

  // About > Help: the help viewer with the user guide's contents (its
  // title is the guide's), found from the program's own place, not the
  // folder it was started in. Alt+F4 closes it.
  ASSERT_NO_FATAL_FAILURE(OpensAndCloses(
      "Vitrine Help", [&] { Choose(twin_->About, twin_->Help1); }, "alt+F4"));

  // View > Floating Image follows the selection. The program's windows
  // opened since are above the client's in the stack: raised again, and
  // the tree rebuilt by "Show Not Visible" cleared and ticked again (which
  // opens no window of the program's), the picture heads it, the second
  // window next.
  ASSERT_NO_FATAL_FAILURE(Choose(twin_->View1, twin_->ViewFloatingForm2));
  xcb_window_t preview = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = Find("Picture Floating")) != 0; }, kWaitMs));
  ASSERT_TRUE(MainActiveAgain());
  client_.Raise(secondWindow);
  client_.Raise(pictureWindow);
  ASSERT_TRUE(client_.Sync());
  for (int click = 0; click < 2; ++click) {
    ASSERT_TRUE(ClickAt(OnProgram(*twin_->Visible, QPoint(8, twin_->Visible->height() / 2))));
  }
  ASSERT_TRUE(ClickAt(OnProgram(*twin_->TreeView1, QPoint(6, twin_->TreeView1->height() - 6))));
  const auto centre = [&] {
    const Bitmap32 shot = user_.Pixels(preview);
    return shot.Pixel(shot.Width() / 2, shot.Height() * 3 / 5);
  };
  ASSERT_TRUE(Xdo({"key", "Home", "Down"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (centre() & 0xFFFFFFu) == (kSecond & 0xFFFFFFu); }, kWaitMs));
  ASSERT_TRUE(Xdo({"key", "Up"}));
  const std::uint32_t middle = picture.Pixel(picture.Width() / 2, picture.Height() * 3 / 5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ChannelDistance(centre(), middle) <= 24; }, kWaitMs));

  // Save File > Exit: status 0, no process and no temporary file left;
  // the saves are the three files.
  ASSERT_NO_FATAL_FAILURE(Choose(twin_->SaveBMP1, twin_->Exit1));
  int status = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return program_->Ended(status); }, kWaitMs));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testing::Names(tmp_), std::vector<std::string>{});
  EXPECT_EQ(testing::Names(saves_), (std::vector<std::string>{"exact.bmp", "lens.bmp", "photo.jpg"}));
  const std::filesystem::path packaged = std::filesystem::canonical(program_path_);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    EXPECT_FALSE(!error && exe == packaged) << "still running: " << entry.path();
  }
}

}  // namespace
}  // namespace vitrine
