// The grab's rules on in-memory windows: which client rectangles take the
// zero-size path, the order of the size changes, the stretched preview and
// the release of the context on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "grab/ClientAreaGrab.h"
#include "grab/GrabCommand.h"
#include "tests/support/GrabFakes.h"

namespace vitrine {
namespace {

using testing::FakeNotice;
using testing::FakeTarget;
using testing::FakeWindowPictures;

constexpr HWND kWindow = 0x1400007;

Bitmap32 Pattern(int width, int height) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(x, y,
                       Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(x + y)));
    }
  }
  return picture;
}

struct RectCase {
  const char* name;
  RECT rect;
  bool zeroSize;
};

class GrabToViewRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(GrabToViewRect, ZeroSizeShowsNoticeElseCopiesPixelForPixel) {
  const RectCase& c = GetParam();
  FakeWindowPictures pictures;
  pictures.rects[kWindow] = c.rect;
  const auto width = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{c.rect.Right} - c.rect.Left, 0, 1000));
  const auto height = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{c.rect.Bottom} - c.rect.Top, 0, 1000));
  if (width > 0 && height > 0) pictures.pictures[kWindow] = Pattern(width, height);
  FakeTarget view;
  view.bitmap = Pattern(7, 5);  // an earlier picture
  FakeNotice notice(true);

  GrabToView(view, kWindow, pictures, notice);

  EXPECT_EQ(notice.shown, c.zeroSize);
  EXPECT_EQ(pictures.released, std::vector<HWND>{kWindow});
  EXPECT_GE(view.changes, 1);
  if (c.zeroSize) {
    EXPECT_TRUE(view.bitmap.Empty());
    EXPECT_TRUE(pictures.copies.empty());
  } else {
    EXPECT_EQ(view.bitmap, Pattern(width, height));
    ASSERT_EQ(pictures.copies.size(), 1u);
    const auto& copy = pictures.copies[0];
    EXPECT_EQ((std::vector<int>{copy.dx, copy.dy, copy.dw, copy.dh, copy.sx, copy.sy, copy.sw, copy.sh}),
              (std::vector<int>{0, 0, width, height, 0, 0, width, height}));
    EXPECT_EQ(copy.rop, SRCCOPY);
  }
}

INSTANTIATE_TEST_SUITE_P(Rects, GrabToViewRect,
                         ::testing::Values(RectCase{"ClientArea300x200", RECT{0, 0, 300, 200}, false},
                                           RectCase{"OnePixel", RECT{0, 0, 1, 1}, false},
                                           RectCase{"AllZero", RECT{0, 0, 0, 0}, true},
                                           RectCase{"ZeroWidth", RECT{0, 0, 0, 200}, true},
                                           RectCase{"ZeroHeight", RECT{0, 0, 300, 0}, true},
                                           // Not caught by the zero test, but the bitmap turns the
                                           // size into 0.
                                           RectCase{"NegativeWidth", RECT{0, 0, -300, 200}, true},
                                           RectCase{"EqualNonZeroLeftRight", RECT{5, 0, 5, 200}, true},
                                           RectCase{"ExtremesDoNotOverflow", RECT{INT32_MAX, 0, INT32_MIN, 200}, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GrabToView, WindowZeroOnlyClears) {
  FakeWindowPictures pictures;
  FakeTarget view;
  view.bitmap = Pattern(7, 5);
  FakeNotice notice(true);

  GrabToView(view, 0, pictures, notice);

  EXPECT_FALSE(notice.shown);
  EXPECT_TRUE(view.bitmap.Empty());
  EXPECT_EQ(pictures.contextsGiven, 0);
}

TEST(GrabToView, SizesWidthThenHeight) {
  FakeWindowPictures pictures;
  pictures.Add(kWindow, Pattern(300, 200));
  FakeTarget view;
  FakeNotice notice;

  GrabToView(view, kWindow, pictures, notice);

  EXPECT_EQ(view.log, (std::vector<std::string>{"Clear", "SetWidth 300", "SetHeight 200"}));
}

TEST(GrabToView, ContextReleasedWhenTheCopyFails) {
  FakeWindowPictures pictures;
  pictures.Add(kWindow, Pattern(30, 20));
  pictures.failCopy = true;
  FakeTarget view;
  FakeNotice notice;

  EXPECT_THROW(GrabToView(view, kWindow, pictures, notice), std::runtime_error);
  EXPECT_EQ(pictures.released, std::vector<HWND>{kWindow});
}

TEST(GrabToImage, StretchesToTheSizeTheImageKeeps) {
  FakeWindowPictures pictures;
  pictures.Add(kWindow, Pattern(300, 200));
  FakeTarget image(150, 400);
  FakeTarget mainView;
  mainView.bitmap = Pattern(9, 9);
  FakeNotice notice(true);

  GrabToImage(image, kWindow, pictures, notice, mainView);

  EXPECT_FALSE(notice.shown);
  EXPECT_EQ(image.log, (std::vector<std::string>{"Clear", "SetWidth 300", "SetHeight 200"}));
  ASSERT_EQ(pictures.copies.size(), 1u);
  const auto& copy = pictures.copies[0];
  EXPECT_EQ((std::vector<int>{copy.dw, copy.dh, copy.sw, copy.sh}), (std::vector<int>{150, 400, 300, 200}));
  const Bitmap32 source = Pattern(300, 200);
  for (int y = 0; y < 400; y += 37) {
    for (int x = 0; x < 150; x += 13) {
      EXPECT_EQ(image.bitmap.Pixel(x, y), source.Pixel((2 * x + 1) * 300 / 300, (2 * y + 1) * 200 / 800));
    }
  }
  EXPECT_EQ(mainView.bitmap, Pattern(9, 9));
  EXPECT_EQ(pictures.released, std::vector<HWND>{kWindow});
}

struct ImageFailure {
  const char* name;
  RECT rect;
  int imageWidth;
  int imageHeight;
};

class GrabToImageFailure : public ::testing::TestWithParam<ImageFailure> {};

TEST_P(GrabToImageFailure, ShowsNoticeAndEmptiesTheMainView) {
  const ImageFailure& c = GetParam();
  FakeWindowPictures pictures;
  pictures.rects[kWindow] = c.rect;
  FakeTarget image(c.imageWidth, c.imageHeight);
  FakeTarget mainView;
  mainView.bitmap = Pattern(9, 9);
  FakeNotice notice;

  GrabToImage(image, kWindow, pictures, notice, mainView);

  EXPECT_TRUE(notice.shown);
  EXPECT_TRUE(image.bitmap.Empty());
  EXPECT_TRUE(mainView.bitmap.Empty());
  EXPECT_GE(mainView.changes, 1);
  EXPECT_TRUE(pictures.copies.empty());
  EXPECT_EQ(pictures.released, std::vector<HWND>{kWindow});
}

INSTANTIATE_TEST_SUITE_P(Cases, GrabToImageFailure,
                         ::testing::Values(ImageFailure{"ZeroSizeWindow", RECT{0, 0, 0, 0}, 150, 100},
                                           ImageFailure{"ImageKeepsZeroWidth", RECT{0, 0, 300, 200}, 0, 100},
                                           ImageFailure{"ImageKeepsZeroHeight", RECT{0, 0, 300, 200}, 150, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// The copy fails when the window went away or changed while it was read:
// both grabs then end as for a zero size, with nothing of the copy shown.
TEST(GrabCopyFails, EndsAsTheZeroSizeCase) {
  for (const bool intoImage : {false, true}) {
    SCOPED_TRACE(intoImage ? "GrabToImage" : "GrabToView");
    FakeWindowPictures pictures;
    pictures.rects[kWindow] = RECT{0, 0, 300, 200};  // no picture: the copy gives false
    FakeTarget image(150, 100);
    FakeTarget mainView;
    mainView.bitmap = Pattern(9, 9);
    FakeNotice notice;

    if (intoImage) {
      GrabToImage(image, kWindow, pictures, notice, mainView);
      EXPECT_TRUE(image.bitmap.Empty());
      EXPECT_GE(image.changes, 1);
    } else {
      GrabToView(mainView, kWindow, pictures, notice);
    }

    EXPECT_EQ(pictures.copies.size(), 1u);
    EXPECT_TRUE(notice.shown);
    EXPECT_TRUE(mainView.bitmap.Empty());
    EXPECT_GE(mainView.changes, 1);
    EXPECT_EQ(pictures.released, std::vector<HWND>{kWindow});
  }
}

TEST(GrabToImage, WindowZeroClearsOnlyTheImage) {
  FakeWindowPictures pictures;
  FakeTarget image(150, 100);
  image.bitmap = Pattern(3, 3);
  FakeTarget mainView;
  mainView.bitmap = Pattern(9, 9);
  FakeNotice notice(true);

  GrabToImage(image, 0, pictures, notice, mainView);

  EXPECT_FALSE(notice.shown);
  EXPECT_TRUE(image.bitmap.Empty());
  EXPECT_EQ(mainView.bitmap, Pattern(9, 9));
  EXPECT_EQ(pictures.contextsGiven, 0);
}

struct CommandRecord {
  int normals = 0;
  std::vector<bool> lensRenewals;
};

GrabCommandParts Parts(HWND selected, FakeTarget& view, FakeWindowPictures& pictures, FakeNotice& notice,
                       CommandRecord& record) {
  return GrabCommandParts{selected,
                          view,
                          pictures,
                          notice,
                          [&record] { ++record.normals; },
                          [&record](bool shown) { record.lensRenewals.push_back(shown); }};
}

TEST(GrabCommand, NothingSelectedOnlyHidesTheNotice) {
  FakeWindowPictures pictures;
  FakeTarget view;
  view.bitmap = Pattern(9, 9);
  FakeNotice notice(true);
  CommandRecord record;

  GrabCommand(Parts(0, view, pictures, notice, record));

  EXPECT_FALSE(notice.shown);
  EXPECT_EQ(view.bitmap, Pattern(9, 9));
  EXPECT_TRUE(view.log.empty());
  EXPECT_EQ(record.normals, 0);
  EXPECT_TRUE(record.lensRenewals.empty());
}

TEST(GrabCommand, ShowsNormalAndRenewsTheLensOnSuccessAndFailure) {
  FakeWindowPictures pictures;
  pictures.Add(kWindow, Pattern(300, 200));
  pictures.rects[kWindow + 1] = RECT{};  // minimised
  FakeTarget view;
  FakeNotice notice;
  CommandRecord record;

  GrabCommand(Parts(kWindow, view, pictures, notice, record));
  EXPECT_EQ(view.bitmap, Pattern(300, 200));
  EXPECT_FALSE(notice.shown);

  GrabCommand(Parts(kWindow + 1, view, pictures, notice, record));
  EXPECT_TRUE(view.bitmap.Empty());
  EXPECT_TRUE(notice.shown);

  EXPECT_EQ(record.normals, 2);
  EXPECT_EQ(record.lensRenewals, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vitrine
