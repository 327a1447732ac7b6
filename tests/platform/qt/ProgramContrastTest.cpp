// The real program's main window read on the screen under a light desktop
// and dark ones (a dark palette as Qt's KDE theme reads it, GTK's dark
// theme through Qt's GTK theme, and a dark style of the desktop's own):
// every text and the check marks stand out from their own background by a
// contrast of at least 4.5:1, the selection reads with and without the
// focus, and the designed lengths hold whatever the desktop's style. Where
// each text is comes from a twin of the main window made in this process
// with the same code, fonts and screen.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/qt/Contrast.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/RealSpinEdit.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "platform/qt/UrlLabel.h"
#include "platform/qt/VclColors.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/RealUser.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WindowsFixture.h"
#include "windows/About.h"

namespace vitrine {
namespace {

constexpr int kWaitMs = 15000;

QColor ColorOf(std::uint32_t pixel) {
  return {static_cast<int>((pixel >> 16) & 0xFFu), static_cast<int>((pixel >> 8) & 0xFFu),
          static_cast<int>(pixel & 0xFFu)};
}

// What a region of the screen reads as: its background is its most
// frequent colour, its ink the colour that stands out from it most.
struct Reading {
  QColor background;
  QColor ink;
  double contrast = 1.0;
};

Reading Read(const Bitmap32& shot, QRect region) {
  region &= QRect(0, 0, shot.Width(), shot.Height());
  std::map<std::uint32_t, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) ++counts[shot.Pixel(x, y) & 0xFFFFFFu];
  }
  Reading reading;
  if (counts.empty()) return reading;
  std::uint32_t background = counts.begin()->first;
  for (const auto& [pixel, count] : counts) {
    if (count > counts[background]) background = pixel;
  }
  reading.background = ColorOf(background);
  reading.ink = reading.background;
  for (const auto& entry : counts) {
    const double contrast = ContrastRatio(reading.background, ColorOf(entry.first));
    if (contrast > reading.contrast) {
      reading.contrast = contrast;
      reading.ink = ColorOf(entry.first);
    }
  }
  return reading;
}

// The columns of a region where its letters are: from the first to the last
// that holds a pixel standing out from the region's background by 3:1 (a
// letter's core, not its soft edge). Empty when nothing stands out.
template <typename PixelAt>
std::pair<int, int> InkColumns(QRect region, PixelAt pixelAt) {
  std::map<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) ++counts[pixelAt(x, y)];
  }
  QRgb background = 0;
  int most = 0;
  for (const auto& [pixel, count] : counts) {
    if (count > most) std::tie(background, most) = std::tie(pixel, count);
  }
  std::pair<int, int> columns{region.right() + 1, region.left() - 1};
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (ContrastRatio(QColor(background), QColor(pixelAt(x, y))) < 3.0) continue;
      columns = {std::min(columns.first, x), std::max(columns.second, x)};
    }
  }
  return columns;
}

struct Theme {
  const char* name;
  // kdeglobals' colour groups, for Qt's KDE theme; none: no KDE desktop.
  const char* kdeglobals;
  // More of the program's environment: another theme or style.
  std::vector<std::string> environment;
  bool dark;
};

// The name alone, in the tests' names.
void PrintTo(const Theme& theme, std::ostream* out) { *out << theme.name; }

// Breeze's dark colours, as a KDE desktop writes them.
constexpr const char* kDarkColours = R"([Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
ForegroundInactive=161,169,177
)";

class ProgramContrast : public testing::WindowsFixture, public ::testing::WithParamInterface<Theme> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowsFixture::SetUp());
    ASSERT_TRUE(user_.Ok());
    twin_ = form_.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(twin_));
    form_->hide();
    std::vector<std::string> environment = GetParam().environment;
    if (GetParam().kdeglobals != nullptr) {
      std::ofstream(config_ / "kdeglobals") << GetParam().kdeglobals;
      environment.insert(environment.end(),
                         {"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5", "XDG_CONFIG_HOME=" + config_.Path()});
    }
    program_ = std::make_unique<testing::StartedProgram>(VITRINE_PROGRAM, environment);
    ASSERT_NE(program_->Pid(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main_ = Find()) != 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveWindow() == main_; }, kWaitMs));
  }

  void TearDown() override {
    program_.reset();
    WindowsFixture::TearDown();
  }

  xcb_window_t Find() {
    for (const xcb_window_t w : Property(client_.Screen().root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
      const auto pid = Property(w, "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (!pid.empty() && static_cast<pid_t>(pid[0]) == program_->Pid() &&
          TextProperty(w, "_NET_WM_NAME").rfind("Choose a window from", 0) == 0) {
        return w;
      }
    }
    return 0;
  }

  // A rectangle of a twin's control in the program window's pixels.
  QRect OnWindow(const QWidget& control, QRect local) const {
    return {control.mapTo(twin_, local.topLeft()), local.size()};
  }
  QPoint OnScreen(const QWidget& control, QPoint local) { return ServerPosition(main_) + control.mapTo(twin_, local); }

  testing::RealUser user_;
  testing::ScratchFolder config_;
  TChooseForm* twin_ = nullptr;
  std::unique_ptr<testing::StartedProgram> program_;
  xcb_window_t main_ = 0;
};

TEST_P(ProgramContrast, EveryTextAndCheckMarkReads) {
  // A ticked box and a chosen node to read as well: "Show Not Visible"
  // ticked with the pointer, the tree's first node selected with Home (the
  // status bar then shows its caption).
  QCheckBox* ticked = twin_->Visible;
  ASSERT_TRUE(ClickAt(OnScreen(*ticked, QPoint(8, ticked->height() / 2))));
  TreeView& tree = *twin_->TreeView1;
  ASSERT_TRUE(ClickAt(OnScreen(tree, QPoint(6, tree.height() - 6))));
  ASSERT_TRUE(Xdo({"key", "Home"}));

  // What each text is drawn in, once the program has drawn the selection.
  std::vector<std::pair<std::string, QRect>> regions;
  // The options' captions, where the twin draws them as the program does
  // (the ticked box and the chosen mode differ in their marks).
  std::vector<std::pair<std::string, QRect>> captions;
  for (QLabel* label : twin_->findChildren<QLabel*>()) {
    if (label->isVisibleTo(twin_) && !label->text().isEmpty()) {
      regions.emplace_back(label->objectName().toStdString(), OnWindow(*label, label->rect()));
    }
  }
  for (QCheckBox* box : twin_->findChildren<QCheckBox*>()) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    regions.emplace_back(box->objectName().toStdString(), OnWindow(*box, text));
    if (box != ticked) captions.emplace_back(box->objectName().toStdString(), OnWindow(*box, text));
  }
  {
    QStyleOptionButton option;
    option.initFrom(ticked);
    const QRect mark = ticked->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, ticked);
    regions.emplace_back("the check mark", OnWindow(*ticked, mark.adjusted(2, 2, -2, -2)));
  }
  for (QRadioButton* button : twin_->findChildren<QRadioButton*>()) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect text = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    regions.emplace_back(button->text().toStdString(), OnWindow(*button, text));
    if (!button->isChecked()) captions.emplace_back(button->text().toStdString(), OnWindow(*button, text));
    if (button->isChecked()) {
      const QRect mark = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
      regions.emplace_back("the chosen radio button's mark", OnWindow(*button, mark.adjusted(2, 2, -2, -2)));
    }
  }
  QGroupBox* group = twin_->GroupBox1;
  regions.emplace_back("GroupBox1's title",
                       OnWindow(*group, QRect(0, 0, group->width(), group->fontMetrics().height())));
  for (QAction* menu : twin_->MainMenu1->actions()) {
    regions.emplace_back(menu->text().toStdString(),
                         OnWindow(*twin_->MainMenu1, twin_->MainMenu1->actionGeometry(menu)));
  }
  RealSpinEdit* zoom = twin_->RxSpinEdit1;
  regions.emplace_back("the zoom box", OnWindow(*zoom, zoom->rect().adjusted(2, 2, -zoom->height(), -2)));
  // The tree: the selected first row (the start of its caption), and the
  // rows below it.
  const QRect first = tree.NodeRect(tree.RowNode(0));
  regions.emplace_back("the selected row", OnWindow(tree, QRect(first.left(), first.top(), 24, tree.RowHeight())));
  regions.emplace_back("the rows",
                       OnWindow(tree, QRect(first.left(), first.top() + tree.RowHeight(), 120, 3 * tree.RowHeight())));
  StatusBar& status = *twin_->StatusBar1;
  regions.emplace_back("the status bar", OnWindow(status, QRect(2, 2, 40, status.height() - 4)));

  Bitmap32 shot;
  const QRect row = regions[regions.size() - 3].second;
  // The selection drawn: its row's most frequent colour is no longer the
  // rows' background.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shot = user_.Pixels(main_);
        return Read(shot, row).background != Read(shot, regions[regions.size() - 2].second).background;
      },
      kWaitMs));

  for (const auto& [what, region] : regions) {
    const Reading reading = Read(shot, region);
    EXPECT_GE(reading.contrast, kReadableContrast)
        << what << ": " << reading.ink.name().toStdString() << " on " << reading.background.name().toStdString();
  }
  // The designed lengths hold: each option's caption is drawn whole, over
  // the same columns as in the twin (another style's larger marks would
  // push it on and cut it off at the box's edge).
  const QImage twinPixels = twin_->grab().toImage();
  for (const auto& [what, region] : captions) {
    const auto drawn = InkColumns(region, [&](int x, int y) { return shot.Pixel(x, y) & 0xFFFFFFu; });
    const auto designed = InkColumns(region, [&](int x, int y) { return twinPixels.pixel(x, y) & 0xFFFFFFu; });
    EXPECT_NEAR(drawn.first, designed.first, 1) << what;
    EXPECT_NEAR(drawn.second, designed.second, 1) << what;
  }
  // The group frames are lines only: inside them, the panels' own colour.
  const std::vector<const QGroupBox*> frames{twin_->GroupBox1, twin_->rgScaleMode};
  for (const QGroupBox* frame : frames) {
    const QPoint inside = frame->mapTo(twin_, QPoint(frame->width() - 6, frame->height() - 6));
    EXPECT_EQ(ColorOf(shot.Pixel(inside.x(), inside.y())), VclColor(clSkyBlue)) << frame->objectName().toStdString();
  }

  // The theme took, all of the window alike: the tree's, the menu bar's
  // and the status bar's backgrounds are dark under the dark palette, light
  // under the light one.
  for (const auto& [what, region] : regions) {
    if (what != "the rows" && what != "the status bar" && what != twin_->SaveBMP1->title().toStdString()) continue;
    const double luminance = RelativeLuminance(Read(shot, region).background);
    if (GetParam().dark) {
      EXPECT_LT(luminance, 0.1) << what;
    } else {
      EXPECT_GT(luminance, 0.5) << what;
    }
  }
}

TEST_P(ProgramContrast, TheSelectionReadsWithoutTheFocus) {
  TreeView& tree = *twin_->TreeView1;
  ASSERT_TRUE(ClickAt(OnScreen(tree, QPoint(6, tree.height() - 6))));
  ASSERT_TRUE(Xdo({"key", "Home"}));
  const QRect first = tree.NodeRect(tree.RowNode(0));
  const QRect selected = OnWindow(tree, QRect(first.left(), first.top(), 24, tree.RowHeight()));
  const QRect rows = OnWindow(tree, QRect(first.left(), first.top() + tree.RowHeight(), 120, 3 * tree.RowHeight()));
  Bitmap32 shot;
  QColor focused;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shot = user_.Pixels(main_);
        focused = Read(shot, selected).background;
        return focused != Read(shot, rows).background;
      },
      kWaitMs));

  // Another program's window takes the focus; the row stays selected, in
  // the colour of a selection without the focus.
  const xcb_window_t other = client_.Create({.managed = true});
  ASSERT_TRUE(client_.MapManaged(other));
  ASSERT_TRUE(ActivateOther(other));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        shot = user_.Pixels(main_);
        return Read(shot, selected).background != focused;
      },
      kWaitMs));
  const Reading row = Read(shot, selected);
  const QColor background = Read(shot, rows).background;
  EXPECT_GE(row.contrast, kReadableContrast)
      << row.ink.name().toStdString() << " on " << row.background.name().toStdString();
  EXPECT_GE(ContrastRatio(row.background, background), kInactiveSelectionContrast)
      << row.background.name().toStdString() << " among rows of " << background.name().toStdString();
}

TEST_P(ProgramContrast, TheAboutBoxReads) {
  // About > About, as a person opens it: a click on the menu, then the
  // keys to its second item.
  QAction* menu = twin_->About->menuAction();
  ASSERT_TRUE(ClickAt(OnScreen(*twin_->MainMenu1, twin_->MainMenu1->actionGeometry(menu).center())));
  ASSERT_TRUE(Xdo({"key", "Down", "Down", "Return"}));
  xcb_window_t about = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        about = ActiveWindow();
        return about != main_ && about != 0 && TextProperty(about, "_NET_WM_NAME") == "About";
      },
      kWaitMs));

  // The twin's places of the texts, in the same fonts on the same screen.
  TAboutBox twinBox([] { return std::string("1.0.0.1"); });
  const auto onBox = [&](const QWidget& control) { return QRect(control.mapTo(&twinBox, QPoint()), control.size()); };
  const std::vector<std::pair<std::string, QRect>> regions{
      {"ProductName", onBox(*twinBox.ProductName)},
      {"Version", onBox(*twinBox.Version)},
      {"Copyright", onBox(*twinBox.Copyright)},
      {"the link", onBox(*twinBox.ProUrlLabel1)},
      {"OK", onBox(*twinBox.OKButton).adjusted(4, 4, -4, -4)},
  };
  Bitmap32 shot;
  // Drawn: every text has ink on the screen, and the box looks as it did a
  // moment before (a program under load may be seen between its paints).
  Bitmap32 last;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        last = std::move(shot);
        shot = user_.Pixels(about);
        return std::all_of(regions.begin(), regions.end(),
                           [&](const auto& region) { return Read(shot, region.second).contrast > 1.0; }) &&
               shot == last;
      },
      kWaitMs))
      << "the About box was never drawn whole";
  for (const auto& [what, region] : regions) {
    const Reading reading = Read(shot, region);
    EXPECT_GE(reading.contrast, kReadableContrast)
        << what << ": " << reading.ink.name().toStdString() << " on " << reading.background.name().toStdString();
  }
  // The link is still a blue one.
  const QColor link = Read(shot, regions[3].second).ink;
  EXPECT_GT(link.blue(), std::max(link.red(), link.green())) << link.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, ProgramContrast,
    ::testing::Values(Theme{"Light", nullptr, {}, false}, Theme{"Dark", kDarkColours, {}, true},
                      Theme{"GtkDark", nullptr, {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"}, true},
                      Theme{"DarkStyle", nullptr, {"QT_STYLE_OVERRIDE=Adwaita-Dark"}, true}),
    [](const ::testing::TestParamInfo<Theme>& theme) { return std::string(theme.param.name); });

}  // namespace
}  // namespace vitrine
