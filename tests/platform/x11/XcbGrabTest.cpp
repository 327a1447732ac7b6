// Grabs of real windows on the test server: windows that this test draws
// with known pictures, read back through the grab operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "grab/ClientAreaGrab.h"
#include "grab/GrabCommand.h"
#include "platform/base/Exceptions.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbWindowPictures.h"
#include "tests/support/CompositingManager.h"
#include "tests/support/GrabFakes.h"
#include "tests/support/Patterns.h"
#include "tests/support/SlowPainter.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::CompositingManager;
using testing::FakeNotice;
using testing::FakeTarget;
using testing::Pattern;
using testing::TestClient;
using WindowSpec = TestClient::WindowSpec;

// Counts the pixels that differ, so a failure says how much is wrong, not
// 60000 lines.
::testing::AssertionResult SamePicture(const Bitmap32& actual, const Bitmap32& expected) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    return ::testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << ", expected "
                                         << expected.Width() << "x" << expected.Height();
  }
  int wrong = 0;
  int firstX = -1;
  int firstY = -1;
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      if (actual.Pixel(x, y) == expected.Pixel(x, y)) continue;
      if (wrong++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first at (" << firstX << ", " << firstY
                                       << "): " << std::hex << actual.Pixel(firstX, firstY) << " instead of "
                                       << expected.Pixel(firstX, firstY);
}

// `picture` with the columns from `fromX` on set to 0.
Bitmap32 ClearedFrom(Bitmap32 picture, int fromX) {
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = fromX; x < picture.Width(); ++x) picture.SetPixel(x, y, 0);
  }
  return picture;
}

class XGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = XcbConnection::Open();
    ASSERT_TRUE(connection_) << "no X server on DISPLAY";
  }

  // Opened before the test's windows exist, as the program is.
  XcbWindowPictures& Pictures(XcbWindowPictures::Options options = {}) {
    if (!pictures_) pictures_ = std::make_unique<XcbWindowPictures>(*connection_, options);
    return *pictures_;
  }

  // A shown, override-redirect window holding Pattern(width, height, seed).
  xcb_window_t Shown(WindowSpec shape, int seed, std::uint8_t alpha = 255) {
    const xcb_window_t window = client_.Create(shape);
    EXPECT_TRUE(client_.MapAndWait(window));
    client_.Draw(window, Pattern(shape.width, shape.height, seed, alpha));
    return window;
  }

  Bitmap32 Grab(HWND window, bool* noticeShown = nullptr) {
    FakeTarget view;
    FakeNotice notice(true);
    GrabToView(view, window, Pictures(), notice);
    if (noticeShown != nullptr) *noticeShown = notice.shown;
    EXPECT_EQ(Pictures().OpenContexts(), 0);
    return view.bitmap;
  }

  RECT ClientRect(HWND window) {
    RECT rect{-1, -1, -1, -1};
    Pictures().GetClientRect(window, rect);
    return rect;
  }

  TestClient client_;
  std::unique_ptr<XcbConnection> connection_;
  std::unique_ptr<XcbWindowPictures> pictures_;
};

void ExpectRect(const RECT& rect, int width, int height) {
  EXPECT_EQ(rect.Left, 0);
  EXPECT_EQ(rect.Top, 0);
  EXPECT_EQ(rect.Right, width);
  EXPECT_EQ(rect.Bottom, height);
}

// The same grabs with and without a compositing manager: ours must not
// depend on one.
enum class Compositor { kNone, kXcompmgr };

void PrintTo(Compositor compositor, std::ostream* os) {
  *os << (compositor == Compositor::kNone ? "no compositing manager" : "xcompmgr");
}

class XGrabOwnContent : public XGrab, public ::testing::WithParamInterface<Compositor> {
 protected:
  void SetUp() override {
    XGrab::SetUp();
    if (GetParam() == Compositor::kXcompmgr) {
      manager_.emplace(client_);
      ASSERT_TRUE(manager_->Running());
    }
    Pictures();
  }
  void TearDown() override { manager_.reset(); }

  std::optional<CompositingManager> manager_;
};

TEST_P(XGrabOwnContent, ClientArea300x200PixelForPixel) {
  const xcb_window_t window = Shown(WindowSpec{.x = 40, .y = 40, .width = 300, .height = 200}, 1);
  ExpectRect(ClientRect(window), 300, 200);
  bool noticeShown = true;
  EXPECT_TRUE(SamePicture(Grab(window, &noticeShown), Pattern(300, 200, 1)));
  EXPECT_FALSE(noticeShown);
}

TEST_P(XGrabOwnContent, CoveredWindowGivesItsOwnContent) {
  const xcb_window_t covered = Shown(WindowSpec{.x = 100, .y = 100, .width = 300, .height = 200}, 2);
  Shown(WindowSpec{.x = 150, .y = 120, .width = 320, .height = 240}, 3);
  ASSERT_TRUE(Pictures().CompositeInUse());
  EXPECT_TRUE(SamePicture(Grab(covered), Pattern(300, 200, 2)));
}

TEST_P(XGrabOwnContent, PartlyOffScreenWindowGivesItsOwnContent) {
  const xcb_window_t window = Shown(WindowSpec{.x = -120, .y = -60, .width = 300, .height = 200}, 4);
  ASSERT_TRUE(Pictures().CompositeInUse());
  EXPECT_TRUE(SamePicture(Grab(window), Pattern(300, 200, 4)));
}

TEST_P(XGrabOwnContent, NestedChildGivesItsOwnArea) {
  const xcb_window_t parent = client_.Create(WindowSpec{.x = 60, .y = 60, .width = 400, .height = 300});
  const xcb_window_t child = client_.Create(WindowSpec{.x = 30, .y = 20, .width = 120, .height = 80, .parent = parent});
  const xcb_window_t grandchild =
      client_.Create(WindowSpec{.x = 50, .y = 40, .width = 30, .height = 20, .parent = child});
  ASSERT_TRUE(client_.MapAndWait(parent));
  ASSERT_TRUE(client_.MapAndWait(child));
  ASSERT_TRUE(client_.MapAndWait(grandchild));
  client_.Draw(parent, Pattern(400, 300, 5));
  client_.Draw(child, Pattern(120, 80, 6));
  client_.Draw(grandchild, Pattern(30, 20, 7));

  Bitmap32 expectedChild = Pattern(120, 80, 6);
  const Bitmap32 inner = Pattern(30, 20, 7);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) expectedChild.SetPixel(50 + x, 40 + y, inner.Pixel(x, y));
  }
  EXPECT_TRUE(SamePicture(Grab(child), expectedChild));
  EXPECT_TRUE(SamePicture(Grab(grandchild), inner));
}

INSTANTIATE_TEST_SUITE_P(Compositors, XGrabOwnContent, ::testing::Values(Compositor::kNone, Compositor::kXcompmgr),
                         [](const auto& row) { return row.param == Compositor::kNone ? "None" : "Xcompmgr"; });

// The normal case: a window the window manager has framed, so that its
// top-level window is the frame and the client sits inside it at an offset
// (the border the client asks for is the manager's to keep or drop; openbox
// drops it). And an override-redirect window with a border, whose pixmap
// includes that border. Each holds a bordered child. Pixels come from the
// top-level's pixmap or, without Composite, from the screen.
struct BorderCase {
  const char* name;
  bool managed;
  bool composite;
  Compositor compositor;
};
void PrintTo(const BorderCase& c, std::ostream* os) { *os << c.name; }

class XGrabOffsets : public XGrab, public ::testing::WithParamInterface<BorderCase> {
 protected:
  void SetUp() override {
    XGrab::SetUp();
    if (GetParam().compositor == Compositor::kXcompmgr) {
      manager_.emplace(client_);
      ASSERT_TRUE(manager_->Running());
    }
    Pictures(XcbWindowPictures::Options{.composite = GetParam().composite});
  }
  void TearDown() override { manager_.reset(); }

  std::optional<CompositingManager> manager_;
};

TEST_P(XGrabOffsets, WindowAndBorderedChildPixelForPixel) {
  const BorderCase& c = GetParam();
  ASSERT_EQ(Pictures().CompositeInUse(), c.composite);
  const xcb_window_t window =
      client_.Create(WindowSpec{.x = 50, .y = 60, .width = 300, .height = 200, .managed = c.managed, .borderWidth = 6});
  if (c.managed) {
    ASSERT_TRUE(client_.MapManaged(window));
    ASSERT_NE(client_.Parent(window), client_.Root()) << "the window manager left the window unframed";
  } else {
    ASSERT_TRUE(client_.MapAndWait(window));
  }
  client_.Draw(window, Pattern(300, 200, 21));
  const xcb_window_t child =
      client_.Create(WindowSpec{.x = 20, .y = 30, .width = 100, .height = 60, .parent = window, .borderWidth = 4});
  ASSERT_TRUE(client_.MapAndWait(child));
  client_.Draw(child, Pattern(100, 60, 22));

  ExpectRect(ClientRect(window), 300, 200);
  // The child covers its border and inside of the window's picture.
  Bitmap32 expected = Pattern(300, 200, 21);
  const Bitmap32 inner = Pattern(100, 60, 22);
  for (int y = 0; y < 68; ++y) {
    for (int x = 0; x < 108; ++x) {
      const bool border = x < 4 || y < 4 || x >= 104 || y >= 64;
      expected.SetPixel(20 + x, 30 + y, border ? TestClient::kBorder : inner.Pixel(x - 4, y - 4));
    }
  }
  EXPECT_TRUE(SamePicture(Grab(window), expected));
  EXPECT_TRUE(SamePicture(Grab(child), inner));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XGrabOffsets,
    ::testing::Values(BorderCase{"FramedFromThePixmap", true, true, Compositor::kNone},
                      BorderCase{"FramedFromThePixmapUnderXcompmgr", true, true, Compositor::kXcompmgr},
                      BorderCase{"FramedFromTheScreen", true, false, Compositor::kNone},
                      BorderCase{"BorderedTopLevelFromThePixmap", false, true, Compositor::kNone},
                      BorderCase{"BorderedTopLevelFromTheScreen", false, false, Compositor::kNone}),
    [](const auto& row) { return std::string(row.param.name); });

// Keeping the desktop's windows off the screen shows each covered window's
// program its covered part to draw: a grab soon after waits for the
// program, however long it takes to start (within the bound).
TEST_F(XGrab, AGrabRightAfterTheRedirectionWaitsForASlowProgram) {
  const WindowSpec shape{.x = 80, .y = 80, .width = 240, .height = 160};
  testing::SlowPainter painter(shape, Pattern(shape.width, shape.height, 23), std::chrono::milliseconds(300));
  Shown(WindowSpec{.x = 200, .y = 60, .width = 300, .height = 250}, 24);
  ASSERT_TRUE(client_.Sync());
  Pictures();
  EXPECT_TRUE(SamePicture(Grab(painter.Window()), painter.Picture()));
}

// An input-only window has no pixels: the grab's zero-size notice, no
// black picture.
TEST_F(XGrab, AnInputOnlyWindowHasNoClientAreaAndShowsTheNotice) {
  xcb_connection_t* c = client_.get();
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(c, 0, window, client_.Root(), 30, 30, 80, 60, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  xcb_map_window(c, window);
  ASSERT_TRUE(client_.Sync());
  ExpectRect(ClientRect(window), 0, 0);
  bool noticeShown = false;
  EXPECT_TRUE(Grab(window, &noticeShown).Empty());
  EXPECT_TRUE(noticeShown);
  xcb_destroy_window(c, window);
  ASSERT_TRUE(client_.Sync());
}

TEST_F(XGrab, ArgbWindowKeepsItsAlpha) {
  if (client_.ArgbVisual() == 0) GTEST_SKIP() << "the server has no depth-32 visual";
  Pictures();
  const xcb_window_t window = Shown(WindowSpec{.x = 70, .y = 90, .width = 160, .height = 120, .argb = true}, 8, 0x80);
  EXPECT_TRUE(SamePicture(Grab(window), Pattern(160, 120, 8, 0x80)));
}

// Only a window of depth 32 says that its picture's fourth byte is its own
// alpha, framed by the window manager or not; its pixels keep every alpha
// value. A depth-24 window and the root do not, and their alpha is 255.
TEST_F(XGrab, OnlyADepth32WindowCarriesItsOwnAlpha) {
  if (client_.ArgbVisual() == 0) GTEST_SKIP() << "the server has no depth-32 visual";
  Pictures();
  struct Row {
    const char* name;
    bool argb;
    bool managed;
  };
  for (const Row row :
       {Row{"depth 32", true, false}, Row{"depth 32, framed", true, true}, Row{"depth 24", false, false}}) {
    SCOPED_TRACE(row.name);
    const xcb_window_t window = client_.Create(
        WindowSpec{.x = 70, .y = 90, .width = 64, .height = 48, .managed = row.managed, .argb = row.argb});
    ASSERT_TRUE(row.managed ? client_.MapManaged(window) : client_.MapAndWait(window));
    const Bitmap32 drawn = testing::AlphaPattern(64, 48, 3);
    client_.Draw(window, drawn);
    FakeTarget view;
    FakeNotice notice;
    GrabToView(view, window, Pictures(), notice);
    EXPECT_EQ(view.ownAlpha, row.argb);
    Bitmap32 expected = drawn;
    if (!row.argb) {
      for (std::size_t i = 0; i < expected.PixelCount(); ++i) expected.Bits()[i] |= 0xFF000000u;
    }
    EXPECT_TRUE(SamePicture(view.bitmap, expected));
    client_.Destroy(window);
  }
  FakeTarget screen;
  FakeNotice notice;
  GrabToView(screen, client_.Root(), Pictures(), notice);
  EXPECT_FALSE(screen.bitmap.Empty());
  EXPECT_FALSE(screen.ownAlpha);
}

// Run by grab_tests_depth16 on a screen of its own.
TEST_F(XGrab, Depth16WindowIsConvertedThroughItsMasks) {
  if (client_.Screen().root_depth != 16) GTEST_SKIP() << "needs a depth-16 screen";
  for (const bool composite : {true, false}) {
    SCOPED_TRACE(composite ? "window pixmap" : "screen");
    pictures_.reset();
    Pictures(XcbWindowPictures::Options{.composite = composite});
    const xcb_window_t window = Shown(WindowSpec{.x = 30, .y = 30, .width = 200, .height = 100}, 18);
    EXPECT_TRUE(SamePicture(Grab(window), testing::As565(Pattern(200, 100, 18))));
    client_.Destroy(window);
  }
}

// Run by grab_tests_depth8 on a screen of its own: a colour-mapped screen
// cannot be read, and says so instead of showing garbage.
TEST_F(XGrab, ColourMappedWindowFailsClearly) {
  if (client_.Screen().root_depth != 8) GTEST_SKIP() << "needs a depth-8 screen";
  const xcb_window_t window = client_.Create(WindowSpec{.x = 30, .y = 30, .width = 40, .height = 30});
  ASSERT_TRUE(client_.MapAndWait(window));
  FakeTarget view;
  FakeNotice notice;
  EXPECT_THROW(GrabToView(view, window, Pictures(), notice), Exception);
  EXPECT_EQ(Pictures().OpenContexts(), 0);
  EXPECT_FALSE(notice.shown);
  // Nothing of what the view's memory held before may be shown.
  EXPECT_TRUE(SamePicture(view.bitmap, Bitmap32(40, 30)));
}

TEST_F(XGrab, WithoutCompositeTheOffScreenPartIsBlack) {
  Pictures(XcbWindowPictures::Options{.composite = false});
  ASSERT_FALSE(Pictures().CompositeInUse());
  const int onScreen = 150;
  const int x = client_.Screen().width_in_pixels - onScreen;
  const xcb_window_t window = Shown(WindowSpec{.x = x, .y = 300, .width = 300, .height = 200}, 9);
  EXPECT_TRUE(SamePicture(Grab(window), ClearedFrom(Pattern(300, 200, 9), onScreen)));
}

TEST_F(XGrab, PlainRequestsGiveTheSamePicture) {
  Pictures(XcbWindowPictures::Options{.sharedMemory = false});
  ASSERT_FALSE(Pictures().SharedMemoryInUse());
  // Taller than one band, so the bands meet inside the picture.
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 10);
  EXPECT_TRUE(SamePicture(Grab(window), Pattern(1500, 900, 10)));
}

// A grab has the server write the picture straight into the bitmap, whose
// memory becomes a shared segment that it keeps: the next grab of that size
// needs no new one. The pad byte of the depth-24 window's pixels, 0 here,
// comes out opaque all the same. A copy into part of a bitmap goes through
// the ring of bands and leaves the rest alone. Released pictures are
// detached from the server.
TEST_F(XGrab, SharedMemoryGivesTheSamePictureInPlaceAndThroughBands) {
  ASSERT_TRUE(Pictures().SharedMemoryInUse());
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 11, /*alpha=*/0);
  const Bitmap32 expected = Pattern(1500, 900, 11);
  {
    FakeTarget view;
    FakeNotice notice;
    for (int grab = 0; grab < 2; ++grab) {
      GrabToView(view, window, Pictures(), notice);
      EXPECT_TRUE(SamePicture(view.bitmap, expected)) << "grab " << grab;
      EXPECT_EQ(Pictures().AttachedSegments(), 1u) << "grab " << grab << ": the picture's memory alone";
    }

    constexpr std::uint32_t kKept = 0x12345678;
    Bitmap32 wide(1600, 900);
    std::fill_n(wide.Bits(), wide.PixelCount(), kKept);
    WindowDC dc = Pictures().GetDC(window);
    ASSERT_TRUE(Pictures().StretchBlt(wide, 50, 0, 1500, 900, dc, 0, 0, 1500, 900, SRCCOPY));
    Bitmap32 expectedWide = wide;
    for (int y = 0; y < 900; ++y) {
      for (int x = 0; x < 1600; ++x) {
        expectedWide.SetPixel(x, y, x >= 50 && x < 1550 ? expected.Pixel(x - 50, y) : kKept);
      }
    }
    EXPECT_TRUE(SamePicture(wide, expectedWide));
    EXPECT_EQ(Pictures().AttachedSegments(), 2u) << "the picture's and the ring's";
  }
  EXPECT_EQ(Pictures().AttachedSegments(), 1u) << "the ring's alone";
}

// A process that grabs once makes no segment for its picture: the window
// wholly in view, and a covered one kept off the screen for the grab, come
// in one reply that becomes the picture's memory, the pad byte (0 here)
// opaque all the same; the next grab into that bitmap does so again. A copy
// into part of a bitmap still leaves the rest alone.
TEST_F(XGrab, AGrabOnceReadsIntoMemoryOfItsOwnWithoutAFreshSegment) {
  Pictures(XcbWindowPictures::Options{.redirectDesktop = false, .keepSegments = false});
  ASSERT_TRUE(Pictures().SharedMemoryInUse());
  const xcb_window_t shown = Shown(WindowSpec{.x = 10, .y = 10, .width = 1000, .height = 900}, 12, /*alpha=*/0);
  const xcb_window_t covered = Shown(WindowSpec{.x = 1100, .y = 10, .width = 640, .height = 480}, 13, /*alpha=*/0);
  Shown(WindowSpec{.x = 1300, .y = 200, .width = 300, .height = 200}, 14);
  ASSERT_TRUE(Pictures().KeepOffScreen(covered, nullptr));
  // Its program draws what the redirection showed it.
  client_.Draw(covered, Pattern(640, 480, 13, 0));
  FakeTarget view;
  FakeNotice notice;
  for (const auto& [window, expected] :
       {std::pair{shown, Pattern(1000, 900, 12)}, {covered, Pattern(640, 480, 13)}, {shown, Pattern(1000, 900, 12)}}) {
    GrabToView(view, window, Pictures(), notice);
    EXPECT_TRUE(SamePicture(view.bitmap, expected)) << "window " << window;
    EXPECT_EQ(Pictures().AttachedSegments(), 0u) << "window " << window;
  }

  constexpr std::uint32_t kKept = 0x12345678;
  Bitmap32 wide(700, 480);
  std::fill_n(wide.Bits(), wide.PixelCount(), kKept);
  WindowDC dc = Pictures().GetDC(covered);
  ASSERT_TRUE(Pictures().StretchBlt(wide, 30, 0, 640, 480, dc, 0, 0, 640, 480, SRCCOPY));
  const Bitmap32 expected = Pattern(640, 480, 13);
  Bitmap32 expectedWide = wide;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 700; ++x) expectedWide.SetPixel(x, y, x >= 30 && x < 670 ? expected.Pixel(x - 30, y) : kKept);
  }
  EXPECT_TRUE(SamePicture(wide, expectedWide));
}

// Read as the screen shows it, the covered part of a window is what the
// server gives for it, here the same by shared memory as by plain
// requests: every pixel is written, none is left of the picture before.
TEST_F(XGrab, ScreenReadOfACoveredWindowKeepsNothingOfThePictureBefore) {
  Pictures(XcbWindowPictures::Options{.composite = false});
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 400, .height = 300}, 17);
  FakeTarget view;
  FakeNotice notice;
  GrabToView(view, window, Pictures(), notice);
  ASSERT_TRUE(SamePicture(view.bitmap, Pattern(400, 300, 17)));

  Shown(WindowSpec{.x = 110, .y = 60, .width = 100, .height = 100}, 18);
  GrabToView(view, window, Pictures(), notice);
  auto connection = XcbConnection::Open();
  XcbWindowPictures plain(*connection, XcbWindowPictures::Options{.composite = false, .sharedMemory = false});
  FakeTarget plainView;
  GrabToView(plainView, window, plain, notice);
  ASSERT_NE(plainView.bitmap.Pixel(100, 50), Pattern(400, 300, 17).Pixel(100, 50)) << "the cover does not show";
  EXPECT_TRUE(SamePicture(view.bitmap, plainView.bitmap));
}

// Without Render's copy the server writes the rows by GetImage and the
// alpha byte is set in place afterwards.
TEST_F(XGrab, WithoutRenderThePadByteIsMadeOpaqueInPlace) {
  Pictures(XcbWindowPictures::Options{.renderCopy = false});
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 16, /*alpha=*/0);
  FakeTarget view;
  FakeNotice notice;
  GrabToView(view, window, Pictures(), notice);
  EXPECT_TRUE(SamePicture(view.bitmap, Pattern(1500, 900, 16)));
  EXPECT_EQ(Pictures().AttachedSegments(), 1u) << "the picture's memory alone";
}

// The view's picture may outlive the grab and its connection: it keeps its
// pixels, and releasing it afterwards touches neither.
TEST_F(XGrab, APictureOutlivesTheGrabsConnection) {
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 640, .height = 480}, 14);
  FakeTarget view;
  FakeNotice notice;
  GrabToView(view, window, Pictures(), notice);
  pictures_.reset();
  EXPECT_TRUE(SamePicture(view.bitmap, Pattern(640, 480, 14)));
  connection_.reset();
  EXPECT_TRUE(SamePicture(view.bitmap, Pattern(640, 480, 14)));
  view.bitmap = Bitmap32();
}

// The segments of this process in the system's table.
int SystemVSegmentsOfThisProcess() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the header
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, id = 0, perms = 0, size = 0, creator = 0;
    if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) ++count;
  }
  return count;
}

TEST_F(XGrab, SystemVSegmentsGiveTheSamePictureAndLeaveNoneBehind) {
  const int before = SystemVSegmentsOfThisProcess();
  Pictures(XcbWindowPictures::Options{.memoryFiles = false});
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 15);
  {
    FakeTarget view;
    FakeNotice notice;
    GrabToView(view, window, Pictures(), notice);
    EXPECT_TRUE(SamePicture(view.bitmap, Pattern(1500, 900, 15)));
    EXPECT_GT(SystemVSegmentsOfThisProcess(), before);
  }
  pictures_.reset();
  // Once the server has handled the detaching, nothing is left.
  EXPECT_TRUE(xcb::Check(connection_->get(), xcb_no_operation_checked(connection_->get())));
  EXPECT_EQ(SystemVSegmentsOfThisProcess(), before);
}

TEST_F(XGrab, DestroyedWindowTakesTheZeroSizePath) {
  Pictures();
  const xcb_window_t window = Shown(WindowSpec{.x = 40, .y = 40, .width = 300, .height = 200}, 12);
  client_.Destroy(window);
  ExpectRect(ClientRect(window), 0, 0);
  bool noticeShown = false;
  EXPECT_TRUE(Grab(window, &noticeShown).Empty());
  EXPECT_TRUE(noticeShown);
}

TEST_F(XGrab, WindowGoneDuringTheCopyLeavesNothingStale) {
  const xcb_window_t window = Shown(WindowSpec{.x = 40, .y = 40, .width = 300, .height = 200}, 13);
  WindowDC dc = Pictures().GetDC(window);
  RECT rect;
  ASSERT_TRUE(Pictures().GetClientRect(window, rect));
  client_.Destroy(window);
  Bitmap32 dest(300, 200);
  std::fill_n(dest.Bits(), dest.PixelCount(), 0x12345678u);

  EXPECT_FALSE(Pictures().StretchBlt(dest, 0, 0, 300, 200, dc, 0, 0, rect.Right, rect.Bottom, SRCCOPY));
  EXPECT_TRUE(SamePicture(dest, Bitmap32(300, 200)));
  dc.Release();
  EXPECT_EQ(Pictures().OpenContexts(), 0);
}

// The window changes between the bands of a grab, as another program may
// do it at any moment of a long one: what was read is not the window's
// picture, and the grab ends as the zero-size case instead of showing a
// full-size picture with black in it.
enum class Change { kDestroyed, kUnmapped, kShrunk, kGrown };

struct ChangeCase {
  const char* name;
  Change change;
  bool composite;          // read from the window's pixmap, else from the screen
  WindowGrabFailure told;  // what the client-area grab says of it
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class XGrabChangedWhileRead : public XGrab, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  void SetUp() override {
    XGrab::SetUp();
    Pictures(XcbWindowPictures::Options{.composite = GetParam().composite, .beforeBand = [this](int band) {
                                          if (band == kChangeAtBand && window_ != 0) ChangeWindow();
                                        }});
  }

  void ChangeWindow() {
    const xcb_window_t window = std::exchange(window_, 0);
    ++changes_;
    switch (GetParam().change) {
      case Change::kDestroyed:
        client_.Destroy(window);
        return;
      case Change::kUnmapped:
        EXPECT_TRUE(client_.UnmapAndWait(window));
        return;
      case Change::kShrunk:
      case Change::kGrown: {
        const std::uint32_t size[] = {1500, GetParam().change == Change::kShrunk ? 600u : 1000u};
        xcb_configure_window(client_.get(), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        EXPECT_TRUE(client_.Sync());
        return;
      }
    }
  }

  // 1500 x 900 pixels are six bands of a megabyte each.
  static constexpr int kChangeAtBand = 2;
  xcb_window_t window_ = 0;  // changed before its next band, once
  int changes_ = 0;
};

TEST_P(XGrabChangedWhileRead, IntoTheViewShowsTheNoticeAndNoPicture) {
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 19);
  window_ = window;
  bool noticeShown = false;
  EXPECT_TRUE(Grab(window, &noticeShown).Empty());
  EXPECT_TRUE(noticeShown);
  EXPECT_EQ(changes_, 1);
}

TEST_P(XGrabChangedWhileRead, IntoThePreviewShowsTheNoticeAndNoPicture) {
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 20);
  window_ = window;
  FakeTarget preview(300, 180);
  FakeTarget mainView;
  mainView.bitmap = Pattern(9, 9, 0);
  FakeNotice notice;
  GrabToImage(preview, window, Pictures(), notice, mainView);
  EXPECT_TRUE(preview.bitmap.Empty());
  EXPECT_TRUE(mainView.bitmap.Empty());
  EXPECT_TRUE(notice.shown);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(Pictures().OpenContexts(), 0);
}

// The grab without an image view hears from the copy itself whether the
// window went away or changed.
TEST_P(XGrabChangedWhileRead, TheClientAreaGrabSaysWhatHappened) {
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 22);
  window_ = window;
  const WindowGrabResult grabbed = Pictures().GrabClientArea(window);
  EXPECT_EQ(grabbed.failure, GetParam().told);
  EXPECT_TRUE(grabbed.picture.Empty());
  EXPECT_EQ(grabbed.picture.Memory(), nullptr);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(Pictures().OpenContexts(), 0);
}

constexpr WindowGrabFailure kGone = WindowGrabFailure::WentAway;
constexpr WindowGrabFailure kChanged = WindowGrabFailure::Changed;

INSTANTIATE_TEST_SUITE_P(Changes, XGrabChangedWhileRead,
                         ::testing::Values(ChangeCase{"DestroyedPixmap", Change::kDestroyed, true, kGone},
                                           ChangeCase{"DestroyedScreen", Change::kDestroyed, false, kGone},
                                           ChangeCase{"UnmappedPixmap", Change::kUnmapped, true, kChanged},
                                           ChangeCase{"UnmappedScreen", Change::kUnmapped, false, kChanged},
                                           ChangeCase{"ShrunkPixmap", Change::kShrunk, true, kChanged},
                                           ChangeCase{"ShrunkScreen", Change::kShrunk, false, kChanged},
                                           ChangeCase{"GrownPixmap", Change::kGrown, true, kChanged},
                                           ChangeCase{"GrownScreen", Change::kGrown, false, kChanged}),
                         [](const auto& row) { return std::string(row.param.name); });

// Before any pixel is read, the grab without an image view tells a window
// that is not there from one without a client area and from one not shown,
// and gives the picture of one that is.
TEST_F(XGrab, TheClientAreaGrabSaysWhyAWindowHasNoPicture) {
  Pictures();
  xcb_connection_t* c = client_.get();
  const xcb_window_t shown = Shown(WindowSpec{.x = 40, .y = 40, .width = 120, .height = 80}, 23);
  const xcb_window_t gone = Shown(WindowSpec{.x = 60, .y = 60, .width = 50, .height = 40}, 24);
  client_.Destroy(gone);
  const xcb_window_t unmapped = Shown(WindowSpec{.x = 40, .y = 140, .width = 90, .height = 70}, 25);
  const xcb_window_t inside = client_.Create(WindowSpec{.x = 5, .y = 5, .width = 20, .height = 20, .parent = unmapped});
  client_.Map(inside);
  ASSERT_TRUE(client_.UnmapAndWait(unmapped));
  const xcb_window_t inputOnly = xcb_generate_id(c);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(c, 0, inputOnly, client_.Root(), 30, 30, 80, 60, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  xcb_map_window(c, inputOnly);
  const xcb_window_t iconic = client_.Create(WindowSpec{.width = 70, .height = 50, .managed = true});
  ASSERT_TRUE(client_.MapManaged(iconic));
  ASSERT_TRUE(client_.IconifyAndWait(iconic));

  const struct {
    const char* name;
    xcb_window_t window;
    WindowGrabFailure told;
  } cases[] = {
      {"a window that is not there", gone, WindowGrabFailure::NoSuchWindow},
      {"an input-only window", inputOnly, WindowGrabFailure::NoClientArea},
      {"a minimised window", iconic, WindowGrabFailure::NoClientArea},
      {"an unmapped window", unmapped, WindowGrabFailure::NotShown},
      {"a mapped child of an unmapped window", inside, WindowGrabFailure::NotShown},
      {"a shown window", shown, WindowGrabFailure::None},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const WindowGrabResult grabbed = Pictures().GrabClientArea(row.window);
    EXPECT_EQ(grabbed.failure, row.told);
    if (row.told == WindowGrabFailure::None) {
      EXPECT_TRUE(SamePicture(grabbed.picture, Pattern(120, 80, 23)));
    } else {
      EXPECT_TRUE(grabbed.picture.Empty());
    }
    EXPECT_EQ(Pictures().OpenContexts(), 0);
  }
  xcb_destroy_window(c, inputOnly);
  ASSERT_TRUE(client_.Sync());
}

// The same grab with a hook that changes nothing gives the whole picture:
// the check at the end costs the grab nothing it needs.
TEST_F(XGrab, UnchangedWindowBetweenTheBandsGivesItsPicture) {
  int bands = 0;
  Pictures(XcbWindowPictures::Options{.beforeBand = [&](int) { ++bands; }});
  const xcb_window_t window = Shown(WindowSpec{.x = 10, .y = 10, .width = 1500, .height = 900}, 21);
  EXPECT_TRUE(SamePicture(Grab(window), Pattern(1500, 900, 21)));
  EXPECT_EQ(bands, 6);
}

TEST_F(XGrab, IconifiedWindowAndEverythingInsideItAreEmpty) {
  Pictures();
  const xcb_window_t window = client_.Create(WindowSpec{.width = 200, .height = 150, .managed = true});
  const xcb_window_t child = client_.Create(WindowSpec{.x = 10, .y = 10, .width = 50, .height = 40, .parent = window});
  client_.Map(child);  // shown with its parent
  ASSERT_TRUE(client_.MapManaged(window));
  const xcb_window_t frame = client_.Parent(window);
  ExpectRect(ClientRect(window), 200, 150);

  ASSERT_TRUE(client_.IconifyAndWait(window));

  for (const xcb_window_t w : {window, child, frame}) {
    SCOPED_TRACE(w == window ? "client" : w == child ? "child" : "frame");
    RECT rect{1, 1, 1, 1};
    EXPECT_FALSE(Pictures().GetClientRect(w, rect));
    ExpectRect(rect, 0, 0);
  }
  bool noticeShown = false;
  EXPECT_TRUE(Grab(window, &noticeShown).Empty());
  EXPECT_TRUE(noticeShown);
}

TEST_F(XGrab, UnmappedWindowKeepsItsSizeAndComesOutBlack) {
  Pictures();
  const xcb_window_t unmapped = Shown(WindowSpec{.x = 40, .y = 40, .width = 300, .height = 200}, 14);
  ASSERT_TRUE(client_.UnmapAndWait(unmapped));
  const xcb_window_t neverMapped = client_.Create(WindowSpec{.x = 40, .y = 40, .width = 120, .height = 90});
  ASSERT_TRUE(client_.Sync());

  for (const auto& [window, width, height] : {std::tuple{unmapped, 300, 200}, std::tuple{neverMapped, 120, 90}}) {
    ExpectRect(ClientRect(window), width, height);
    bool noticeShown = true;
    EXPECT_TRUE(SamePicture(Grab(window, &noticeShown), Bitmap32(width, height)));
    EXPECT_FALSE(noticeShown);
  }
}

TEST_F(XGrab, ConsecutiveGrabsKeepNothingOfTheEarlierPicture) {
  const xcb_window_t large = Shown(WindowSpec{.x = 20, .y = 20, .width = 400, .height = 300}, 15);
  const xcb_window_t small = Shown(WindowSpec{.x = 500, .y = 20, .width = 200, .height = 100}, 16);
  FakeTarget view;
  FakeNotice notice;
  GrabToView(view, large, Pictures(), notice);
  ASSERT_TRUE(SamePicture(view.bitmap, Pattern(400, 300, 15)));
  GrabToView(view, small, Pictures(), notice);
  EXPECT_TRUE(SamePicture(view.bitmap, Pattern(200, 100, 16)));
}

TEST_F(XGrab, PreviewScalesEachAxisByItsOwnFactor) {
  const xcb_window_t window = Shown(WindowSpec{.x = 40, .y = 40, .width = 300, .height = 200}, 17);
  FakeTarget preview(150, 400);
  FakeTarget mainView;
  mainView.bitmap = Pattern(9, 9, 0);
  FakeNotice notice;

  GrabToImage(preview, window, Pictures(), notice, mainView);

  const Bitmap32 source = Pattern(300, 200, 17);
  Bitmap32 expected(150, 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 150; ++x)
      expected.SetPixel(x, y, source.Pixel((2 * x + 1) * 300 / 300, (2 * y + 1) * 200 / 800));
  }
  EXPECT_TRUE(SamePicture(preview.bitmap, expected));
  EXPECT_TRUE(SamePicture(mainView.bitmap, Pattern(9, 9, 0)));
  EXPECT_FALSE(notice.shown);
}

TEST_F(XGrab, GrabCommandWithNothingSelectedChangesNothing) {
  FakeTarget view;
  view.bitmap = Pattern(9, 9, 0);
  FakeNotice notice(true);
  int normals = 0;
  int lenses = 0;

  GrabCommand(GrabCommandParts{0, view, Pictures(), notice, [&] { ++normals; }, [&](bool) { ++lenses; }});

  EXPECT_FALSE(notice.shown);
  EXPECT_TRUE(SamePicture(view.bitmap, Pattern(9, 9, 0)));
  EXPECT_EQ(normals, 0);
  EXPECT_EQ(lenses, 0);
  EXPECT_EQ(Pictures().OpenContexts(), 0);
}

}  // namespace
}  // namespace vitrine
