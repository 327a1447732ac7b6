// The command-line grab of the real program, as a script runs it: windows
// of a test client with known pictures, the file read back by other
// programs' decoders.
#include <gtest/gtest.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/CompositingManager.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"
#include "tests/support/RealUser.h"
#include "tests/support/SlowPainter.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::Part;

using testing::Pattern;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::TestClient;
using WindowSpec = TestClient::WindowSpec;

// A picture decoded by ImageMagick, opaque.
Bitmap32 DecodedByImageMagick(const std::string& path) {
  Bitmap32 picture;
  FILE* size = popen(("identify -format '%w %h' '" + path + "' 2>/dev/null").c_str(), "r");
  int width = 0;
  int height = 0;
  if (size == nullptr) return picture;
  const int read = std::fscanf(size, "%d %d", &width, &height);
  pclose(size);
  if (read != 2) return picture;
  FILE* pipe = popen(("convert '" + path + "' -depth 8 RGB:- 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return picture;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
  pclose(pipe);
  if (got != rgb.size()) return picture;
  picture.SetSize(width, height);
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
    picture.Bits()[i] =
        0xFF000000u | std::uint32_t{rgb[i * 3]} << 16 | std::uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
  }
  return picture;
}

Bitmap32 Opaque(Bitmap32 picture) {
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] |= 0xFF000000u;
  return picture;
}

std::string Hex(xcb_window_t window) { return "0x" + HandleHex(window); }

class ProgramGrab : public ::testing::Test {
 protected:
  // A shown window holding Pattern(width, height, seed), redrawn whenever
  // it is exposed, as programs do.
  xcb_window_t Shown(WindowSpec shape, int seed) {
    const xcb_window_t window = client_.Create(shape);
    EXPECT_TRUE(shape.managed ? client_.MapManaged(window) : client_.MapAndWait(window));
    pictures_[window] = Pattern(shape.width, shape.height, seed);
    client_.Draw(window, pictures_[window]);
    return window;
  }

  // Runs the program with `words` to its end, redrawing the test's windows
  // while it runs; `onEvent` sees every event the test client gets
  // meanwhile.
  testing::CapturedRun Run(std::vector<std::string> words,
                           const std::function<void(const xcb_generic_event_t&)>& onEvent = {}) {
    xcb_connection_t* c = client_.get();
    xcb_flush(c);
    return testing::RunCapturing(VITRINE_PROGRAM, std::move(words), xcb_get_file_descriptor(c), [&] {
      while (const xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if (onEvent) onEvent(*event);
        if ((event->response_type & 0x7F) == XCB_EXPOSE) {
          const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event.get());
          if (const auto it = pictures_.find(expose->window); it != pictures_.end() && expose->count == 0) {
            client_.Draw(it->first, it->second);
          }
        }
      }
    });
  }

  TestClient client_;
  std::map<xcb_window_t, Bitmap32> pictures_;
  ScratchFolder folder_;
};

// Whether the server keeps `window`'s content off the screen: only then
// does it name a pixmap for it.
bool Redirected(xcb_connection_t* c, xcb_window_t window) {
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
  if (error != nullptr) {
    std::free(error);
    return false;
  }
  xcb_free_pixmap(c, pixmap);
  return true;
}

// The main window redirects the desktop's windows once its first tree is
// shown (not before, to start sooner), so that GRAB finds the content of
// covered and off-screen windows; nothing else in this test redirects.
TEST_F(ProgramGrab, TheMainWindowKeepsTheWindowsRedirectedOnceItsTreeIsShown) {
  const xcb_window_t window = Shown(WindowSpec{.x = 40, .y = 40, .width = 120, .height = 80}, 3);
  ASSERT_FALSE(Redirected(client_.get(), window));
  testing::StartedProgram program(VITRINE_PROGRAM, {"VITRINE_REPORT_FIRST_TREE=1"}, /*readOutput=*/true);
  ASSERT_NE(program.Pid(), 0);
  ASSERT_TRUE(program.NextLineStartingWith("first-tree "));
  // The redirection follows the report in the same turn of the program's
  // event loop, and nothing reports it: a ping answered comes after it.
  const xcb_window_t programWindow = client_.ProgramWindow(program.Pid());
  ASSERT_NE(programWindow, xcb_window_t{XCB_WINDOW_NONE}) << "the program shows no window";
  ASSERT_TRUE(client_.PingProgram(programWindow));
  EXPECT_TRUE(Redirected(client_.get(), window));
}

// Where the window is and what lies over it changes nothing: the picture is
// the window's own.
struct PlaceCase {
  const char* name;
  WindowSpec shape;
  bool covered;
};

class ProgramGrabPlaced : public ProgramGrab, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ProgramGrabPlaced, WritesTheWindowsOwnPicturePixelForPixel) {
  const PlaceCase& c = GetParam();
  const xcb_window_t window = Shown(c.shape, 11);
  if (c.covered) Shown(WindowSpec{.x = c.shape.x + 20, .y = c.shape.y + 10, .width = 260, .height = 200}, 12);
  ASSERT_TRUE(client_.Sync());
  for (const char* name : {"grab.png", "grab.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = folder_ / name;
    const testing::CapturedRun run = Run({"--grab", Hex(window), "--output", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(DecodedByImageMagick(path), Opaque(pictures_[window]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProgramGrabPlaced,
    ::testing::Values(PlaceCase{"OnScreen", WindowSpec{.x = 40, .y = 50, .width = 300, .height = 200}, false},
                      PlaceCase{"Covered", WindowSpec{.x = 100, .y = 100, .width = 300, .height = 200}, true},
                      PlaceCase{"PartlyOffScreen", WindowSpec{.x = -120, .y = -60, .width = 300, .height = 200}, false},
                      PlaceCase{"Framed", WindowSpec{.x = 200, .y = 150, .width = 240, .height = 160, .managed = true},
                                false},
                      PlaceCase{"FramedAndCovered",
                                WindowSpec{.x = 220, .y = 170, .width = 240, .height = 160, .managed = true}, true}),
    [](const ::testing::TestParamInfo<PlaceCase>& row) { return std::string(row.param.name); });

// A covered window is kept off the screen for the grab, which shows its
// program the covered part: the grab waits until the program has drawn it,
// however long it takes to start (within the bound), and says so when it
// never does.
struct RedrawCase {
  const char* name;
  std::optional<std::chrono::milliseconds> delay;  // none: never redraws
  bool managed;
  bool frame = false;  // the window manager's frame is grabbed, drawn at once
};

class ProgramGrabRedraw : public ProgramGrab, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(ProgramGrabRedraw, WaitsForTheProgramToDrawTheCoveredPart) {
  const RedrawCase& c = GetParam();
  const WindowSpec shape{.x = 100, .y = 100, .width = 240, .height = 160, .managed = c.managed};
  testing::SlowPainter painter(shape, Pattern(shape.width, shape.height, 13), c.delay);
  const xcb_window_t window = painter.Window();
  // Over the right half of the window.
  const xcb::Owned<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
      client_.get(), xcb_translate_coordinates(client_.get(), window, client_.Root(), 0, 0), nullptr));
  ASSERT_NE(at, nullptr);
  Shown(WindowSpec{.x = at->dst_x + 120, .y = at->dst_y - 20, .width = 300, .height = 250}, 14);
  ASSERT_TRUE(client_.Sync());
  const std::string path = folder_ / "covered.png";
  std::vector<std::string> words{"--grab", Hex(window), "--output", path};
  if (c.frame) words.emplace_back("--frame");
  const testing::CapturedRun run = Run(words);
  ASSERT_EQ(run.status, 0) << run.err;
  const Bitmap32 picture = DecodedByImageMagick(path);
  if (c.frame) {
    const xcb_window_t frame = client_.Parent(window);
    const xcb::Owned<xcb_translate_coordinates_reply_t> inFrame(xcb_translate_coordinates_reply(
        client_.get(), xcb_translate_coordinates(client_.get(), window, frame, 0, 0), nullptr));
    ASSERT_NE(inFrame, nullptr);
    EXPECT_TRUE(run.err.empty()) << run.err;
    ASSERT_GE(picture.Width(), inFrame->dst_x + shape.width);
    EXPECT_EQ(Part(picture, inFrame->dst_x, inFrame->dst_y, shape.width, shape.height), Opaque(painter.Picture()));
  } else if (c.delay) {
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(picture, Opaque(painter.Picture()));
  } else {
    EXPECT_EQ(run.err, "vitrine: window " + Hex(window) +
                           ": its program did not draw the covered or off-screen parts in time, so they are written "
                           "as the window holds them\n");
    // What was in view is the window's all the same.
    ASSERT_EQ(picture.Width(), shape.width);
    EXPECT_EQ(Part(picture, 0, 0, 120, shape.height), Part(Opaque(painter.Picture()), 0, 0, 120, shape.height));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramGrabRedraw,
                         ::testing::Values(RedrawCase{"AtOnce", std::chrono::milliseconds(0), false},
                                           RedrawCase{"After300ms", std::chrono::milliseconds(300), false},
                                           RedrawCase{"FramedAfter300ms", std::chrono::milliseconds(300), true},
                                           RedrawCase{"TheFrameOfOneAfter300ms", std::chrono::milliseconds(300), true,
                                                      true},
                                           RedrawCase{"Never", std::nullopt, false}),
                         [](const ::testing::TestParamInfo<RedrawCase>& row) { return std::string(row.param.name); });

// Only what a grab needs is kept off the screen, and only while it runs: a
// list keeps nothing so, a grab of a window in view nothing either, and a
// grab of a covered window that window alone. Each redirection would make
// the window's program draw its covered parts again.
TEST_F(ProgramGrab, OnlyTheCoveredTargetIsKeptOffTheScreenAndOnlyForTheGrab) {
  testing::SlowPainter target(WindowSpec{.x = 40, .y = 40, .width = 160, .height = 120}, Pattern(160, 120, 15),
                              std::chrono::milliseconds(0));
  testing::SlowPainter other(WindowSpec{.x = 300, .y = 40, .width = 160, .height = 120}, Pattern(160, 120, 16),
                             std::chrono::milliseconds(0));
  testing::SlowPainter inView(WindowSpec{.x = 40, .y = 300, .width = 160, .height = 120}, Pattern(160, 120, 17),
                              std::chrono::milliseconds(0));
  Shown(WindowSpec{.x = 100, .y = 20, .width = 300, .height = 80}, 18);  // over both of the first two
  ASSERT_TRUE(client_.Sync());
  const auto exposures = [&] {
    for (testing::SlowPainter* p : {&target, &other, &inView}) p->Sync();
    return std::vector<int>{target.Exposures(), other.Exposures(), inView.Exposures()};
  };
  const std::vector<int> before = exposures();

  const testing::CapturedRun list = Run({"--list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(exposures(), before) << "--list made programs draw again";

  const testing::CapturedRun shown = Run({"--grab", Hex(inView.Window()), "--output", folder_ / "in-view.png"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(DecodedByImageMagick(folder_ / "in-view.png"), Opaque(inView.Picture()));
  EXPECT_EQ(exposures(), before) << "the grab of a window in view made programs draw again";

  const testing::CapturedRun covered = Run({"--grab", Hex(target.Window()), "--output", folder_ / "covered.png"});
  ASSERT_EQ(covered.status, 0) << covered.err;
  EXPECT_EQ(DecodedByImageMagick(folder_ / "covered.png"), Opaque(target.Picture()));
  const std::vector<int> after = exposures();
  EXPECT_GT(after[0], before[0]) << "the covered target was not kept off the screen";
  EXPECT_EQ(after[1], before[1]) << "another covered window was kept off the screen";
  EXPECT_EQ(after[2], before[2]);
  for (const testing::SlowPainter* p : {&target, &other, &inView}) {
    EXPECT_FALSE(Redirected(client_.get(), p->Window())) << "still kept off the screen after the program ended";
  }
}

// A compositing manager keeps every window off the screen already: the
// grab reads the pixmap it keeps and adds no redirection of its own.
TEST_F(ProgramGrab, UnderACompositingManagerTheCoveredWindowIsReadFromItsPixmap) {
  testing::CompositingManager manager(client_);
  ASSERT_TRUE(manager.Running());
  testing::SlowPainter target(WindowSpec{.x = 60, .y = 60, .width = 200, .height = 140}, Pattern(200, 140, 19),
                              std::chrono::milliseconds(0));
  Shown(WindowSpec{.x = 160, .y = 100, .width = 200, .height = 200}, 20);
  ASSERT_TRUE(client_.Sync());
  target.Sync();
  const int before = target.Exposures();
  const testing::CapturedRun run = Run({"--grab", Hex(target.Window()), "--output", folder_ / "composited.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(DecodedByImageMagick(folder_ / "composited.png"), Opaque(target.Picture()));
  target.Sync();
  EXPECT_EQ(target.Exposures(), before);
}

TEST_F(ProgramGrab, AChildWindowByItsHandleInDecimalOrDollarHex) {
  const xcb_window_t parent = Shown(WindowSpec{.x = 60, .y = 60, .width = 400, .height = 300}, 21);
  const xcb_window_t child = Shown(WindowSpec{.x = 30, .y = 20, .width = 120, .height = 80, .parent = parent}, 22);
  for (const std::string& handle : {HandleDecimal(child), "$" + HandleHex(child)}) {
    const std::string path = folder_ / "child.png";
    const testing::CapturedRun run = Run({"--grab", handle, "--output", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DecodedByImageMagick(path), Opaque(pictures_[child])) << handle;
  }
}

TEST_F(ProgramGrab, JpegAtTheWritersQualityWithinItsError) {
  const xcb_window_t window = Shown(WindowSpec{.x = 30, .y = 40, .width = 160, .height = 120}, 31);
  for (const char* name : {"grab.jpg", "grab.JPEG"}) {
    const std::string path = folder_ / name;
    const testing::CapturedRun run = Run({"--grab", Hex(window), "--output", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const testing::DecodedJpeg decoded = testing::DecodeJpeg(ReadBytes(path));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_LT(testing::MeanChannelDifference(decoded.pixels, Opaque(pictures_[window])), 12.0) << name;
  }
}

TEST_F(ProgramGrab, StandardOutputTakesPng) {
  const xcb_window_t window = Shown(WindowSpec{.x = 30, .y = 40, .width = 90, .height = 70}, 41);
  const testing::CapturedRun run = Run({"--grab", Hex(window), "--output", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string path = folder_ / "out.png";
  testing::WriteBytes(path, run.out);
  EXPECT_EQ(DecodedByImageMagick(path), Opaque(pictures_[window]));
}

// With no file named, a pipe takes the PNG, as it does "-".
TEST_F(ProgramGrab, WithoutAFileAPipeTakesPng) {
  const xcb_window_t window = Shown(WindowSpec{.x = 30, .y = 40, .width = 90, .height = 70}, 42);
  const testing::CapturedRun run = Run({"--grab", Hex(window)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  const std::string path = folder_ / "piped.png";
  testing::WriteBytes(path, run.out);
  EXPECT_EQ(DecodedByImageMagick(path), Opaque(pictures_[window]));
}

// On a terminal, with no file named, the picture goes into a new file of
// the current folder named by the time, its name printed; whatever holds
// that name is left alone, and a second grab in the same second takes the
// next number.
TEST_F(ProgramGrab, WithoutAFileATerminalGetsANewFileAndNeverReplacesOne) {
  const xcb_window_t window = Shown(WindowSpec{.x = 50, .y = 60, .width = 80, .height = 60}, 43);
  ASSERT_TRUE(client_.Sync());
  // The names of the next two minutes are taken: the grab then numbers
  // its file whichever second it starts in.
  std::vector<std::string> taken;
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 120; ++t) {
    std::tm local{};
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    char name[64];
    ASSERT_GT(std::strftime(name, sizeof name, "vitrine-%Y-%m-%d-%H%M%S", &local), 0u);
    taken.emplace_back(name);
    testing::WriteBytes(folder_ / (taken.back() + ".png"), "old");
  }
  xcb_connection_t* c = client_.get();
  std::vector<std::string> written;
  for (int run = 0; run < 2; ++run) {
    const testing::CapturedRun shown = testing::RunOnTerminal(
        VITRINE_PROGRAM, {"--grab", Hex(window)}, folder_.Path(), xcb_get_file_descriptor(c), [c] {
          while (const xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
          }
        });
    ASSERT_EQ(shown.status, 0) << shown.out;
    ASSERT_TRUE(shown.out.ends_with(".png\r\n")) << shown.out;
    const std::string name = shown.out.substr(0, shown.out.size() - 2);
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_TRUE(stem.ends_with("-1") || stem.ends_with("-2")) << name;
    EXPECT_NE(std::find(taken.begin(), taken.end(), stem.substr(0, stem.rfind('-'))), taken.end()) << name;
    EXPECT_EQ(std::find(written.begin(), written.end(), name), written.end()) << "written twice: " << name;
    written.push_back(name);
    EXPECT_EQ(DecodedByImageMagick(folder_ / name), Opaque(pictures_[window])) << name;
  }
  for (const std::string& name : taken) {
    const std::vector<std::uint8_t> kept = ReadBytes(folder_ / (name + ".png"));
    ASSERT_EQ(std::string(kept.begin(), kept.end()), "old") << name;
  }
  EXPECT_EQ(testing::Names(folder_.Path()).size(), taken.size() + 2);
}

// A handle copied without its "0x" reads as decimal, as it always has;
// when that names no window and the hexadecimal reading does, the message
// says which was meant, and the suggestion grabs it.
TEST_F(ProgramGrab, ADecimalHandleOfNoWindowSuggestsItsHexadecimalReading) {
  xcb_window_t window = 0;
  // A handle whose hexadecimal digits are all decimal ones.
  for (int tries = 0; tries < 64 && window == 0; ++tries) {
    const xcb_window_t made = client_.Create(WindowSpec{.x = 20, .y = 20, .width = 60, .height = 40});
    const std::string digits = HandleHex(made);
    if (digits.find_first_not_of("0123456789") == std::string::npos) window = made;
  }
  ASSERT_NE(window, 0u) << "no handle of decimal digits";
  ASSERT_TRUE(client_.MapAndWait(window));
  pictures_[window] = Pattern(60, 40, 44);
  client_.Draw(window, pictures_[window]);
  const std::string digits = HandleHex(window);
  const HWND asDecimal = static_cast<HWND>(std::stoul(digits));
  xcb_connection_t* c = client_.get();
  ASSERT_EQ(xcb::Owned<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c, xcb_get_geometry(c, asDecimal), nullptr)),
            nullptr)
      << "a window has the decimal reading too";
  const testing::CapturedRun run = Run({"--grab", digits, "--output", folder_ / "meant.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vitrine: window " + Hex(asDecimal) + " (" + digits +
                         " read as decimal) does not exist; did you mean " + Hex(window) + "?\n");
  EXPECT_TRUE(testing::Names(folder_.Path()).empty());
  const testing::CapturedRun meant = Run({"--grab", Hex(window), "--output", folder_ / "meant.png"});
  ASSERT_EQ(meant.status, 0) << meant.err;
  EXPECT_EQ(DecodedByImageMagick(folder_ / "meant.png"), Opaque(pictures_[window]));
}

// "root" grabs the whole screen: the size xwininfo gives the root, the
// windows on it where they are.
TEST_F(ProgramGrab, RootIsTheWholeScreen) {
  const xcb_window_t window = Shown(WindowSpec{.x = 130, .y = 90, .width = 100, .height = 80}, 45);
  ASSERT_TRUE(client_.Sync());
  FILE* info = popen("xwininfo -root | sed -n 's/^ *\\(Width\\|Height\\): //p'", "r");
  ASSERT_NE(info, nullptr);
  int width = 0;
  int height = 0;
  const int read = std::fscanf(info, "%d %d", &width, &height);
  pclose(info);
  ASSERT_EQ(read, 2);
  const std::string path = folder_ / "screen.png";
  const testing::CapturedRun run = Run({"--grab", "root", "-o", path});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bitmap32 screen = DecodedByImageMagick(path);
  ASSERT_EQ(screen.Width(), width);
  ASSERT_EQ(screen.Height(), height);
  EXPECT_EQ(Part(screen, 130, 90, 100, 80), Opaque(pictures_[window]));
}

// --quality sets the JPEG's quantisation as the codec's own encoder
// (cjpeg) does at that quality; without it the file is at 90.
TEST_F(ProgramGrab, JpegQualityIsTheCodecsOwnAtThatQuality) {
  const xcb_window_t window = Shown(WindowSpec{.x = 30, .y = 40, .width = 64, .height = 48}, 46);
  for (const int quality : {90, 25, 100}) {
    SCOPED_TRACE(quality);
    const std::string path = folder_ / "q.jpg";
    std::vector<std::string> words{"--grab", Hex(window), path};
    if (quality != 90) words.insert(words.end(), {"--quality", std::to_string(quality)});
    const testing::CapturedRun run = Run(words);
    ASSERT_EQ(run.status, 0) << run.err;
    const testing::DecodedJpeg ours = testing::DecodeJpeg(ReadBytes(path));
    const std::string reference = folder_ / "reference.jpg";
    ASSERT_TRUE(testing::RunToEnd(
        {"sh", "-c",
         "convert '" + path + "' ppm:- | cjpeg -quality " + std::to_string(quality) + " > '" + reference + "'"}));
    const testing::DecodedJpeg theirs = testing::DecodeJpeg(ReadBytes(reference));
    ASSERT_TRUE(ours.ok && theirs.ok) << ours.error << theirs.error;
    EXPECT_EQ(ours.quant[0], theirs.quant[0]);
    EXPECT_EQ(ours.quant[1], theirs.quant[1]);
  }
}

// A depth-32 window's PNG keeps the window's own alpha (RGBA), framed or
// not, in a file and on standard output, with a compositing manager and
// without; a depth-24 window's stays RGB. As two other programs decode it.
TEST_F(ProgramGrab, ADepth32WindowsPngKeepsItsAlphaAndADepth24OneStaysRgb) {
  if (client_.ArgbVisual() == 0) GTEST_SKIP() << "the server has no depth-32 visual";
  for (const bool composited : {false, true}) {
    std::optional<testing::CompositingManager> manager;
    if (composited) {
      manager.emplace(client_);
      ASSERT_TRUE(manager->Running());
    }
    struct Row {
      const char* name;
      WindowSpec shape;
    };
    for (const Row& row : {Row{"depth 32", WindowSpec{.x = 30, .y = 40, .width = 90, .height = 70, .argb = true}},
                           Row{"depth 32, framed",
                               WindowSpec{.x = 150, .y = 60, .width = 90, .height = 70, .managed = true, .argb = true}},
                           Row{"depth 24", WindowSpec{.x = 300, .y = 40, .width = 90, .height = 70}}}) {
      SCOPED_TRACE(std::string(row.name) + (composited ? ", composited" : ""));
      const xcb_window_t window = client_.Create(row.shape);
      ASSERT_TRUE(row.shape.managed ? client_.MapManaged(window) : client_.MapAndWait(window));
      Bitmap32 drawn = testing::AlphaPattern(row.shape.width, row.shape.height, 71);
      pictures_[window] = drawn;
      client_.Draw(window, drawn);
      const Bitmap32 expected = row.shape.argb ? drawn : Opaque(drawn);

      const std::string file = folder_ / "alpha.png";
      const testing::CapturedRun written = Run({"--grab", Hex(window), "--output", file});
      ASSERT_EQ(written.status, 0) << written.err;
      const testing::CapturedRun piped = Run({"--grab", Hex(window), "--output", "-"});
      ASSERT_EQ(piped.status, 0) << piped.err;
      const std::string out = folder_ / "out.png";
      testing::WriteBytes(out, piped.out);
      for (const std::string& path : {file, out}) {
        for (const testing::DecodedPng& decoded :
             {testing::DecodedByImageMagick(path), testing::DecodedByPillow(path)}) {
          EXPECT_EQ(decoded.hasAlpha, row.shape.argb) << path;
          EXPECT_EQ(decoded.pixels, expected) << path;
        }
      }
      pictures_.erase(window);
      client_.Destroy(window);
    }
  }
}

TEST_F(ProgramGrab, FrameTakesTheWindowManagersFrameWithTheClientInside) {
  const WindowSpec shape{.x = 200, .y = 150, .width = 240, .height = 160, .managed = true};
  const xcb_window_t window = Shown(shape, 51);
  const xcb_window_t frame = client_.Parent(window);
  ASSERT_NE(frame, client_.Root()) << "the window manager framed nothing";
  const xcb::Owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(client_.get(), xcb_get_geometry(client_.get(), frame), nullptr));
  const xcb::Owned<xcb_translate_coordinates_reply_t> inFrame(xcb_translate_coordinates_reply(
      client_.get(), xcb_translate_coordinates(client_.get(), window, frame, 0, 0), nullptr));
  ASSERT_NE(geometry, nullptr);
  ASSERT_NE(inFrame, nullptr);
  const std::string path = folder_ / "framed.png";
  const testing::CapturedRun run = Run({"--grab", Hex(window), "--frame", "--output", path});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bitmap32 picture = DecodedByImageMagick(path);
  EXPECT_EQ(picture.Width(), geometry->width);
  EXPECT_EQ(picture.Height(), geometry->height);
  ASSERT_GE(picture.Width(), inFrame->dst_x + shape.width);
  ASSERT_GE(picture.Height(), inFrame->dst_y + shape.height);
  EXPECT_EQ(Part(picture, inFrame->dst_x, inFrame->dst_y, shape.width, shape.height), Opaque(pictures_[window]));
}

TEST_F(ProgramGrab, ActiveIsTheWindowTheWindowManagerActivated) {
  const xcb_window_t window = Shown(WindowSpec{.x = 120, .y = 110, .width = 200, .height = 140, .managed = true}, 61);
  client_.RequestActivation(window);
  ASSERT_TRUE(client_.SyncWithWindowManager());
  const std::string path = folder_ / "active.png";
  const testing::CapturedRun run = Run({"--grab", "active", "--output", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(DecodedByImageMagick(path), Opaque(pictures_[window]));
}

// The crosshair pick: the program holds the pointer (the window under it
// hears so, a leave of mode Grab), and a click on a window grabs that one; a
// click on the bare root grabs nothing and says so.
TEST_F(ProgramGrab, PickGrabsTheWindowClickedOnAndNothingOnTheBareScreen) {
  const xcb_window_t window = Shown(WindowSpec{.x = 300, .y = 200, .width = 200, .height = 150}, 91);
  client_.SetNetWmName(window, "Pick me");
  xcb_connection_t* c = client_.get();
  const xcb::Owned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  ASSERT_NE(attributes, nullptr);
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_LEAVE_WINDOW;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  // A corner of the screen that no window covers.
  const xcb_window_t root = client_.Root();
  const int bareX = client_.Screen().width_in_pixels - 3;
  const int bareY = client_.Screen().height_in_pixels - 3;
  const xcb::Owned<xcb_translate_coordinates_reply_t> under(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, root, root, static_cast<std::int16_t>(bareX), static_cast<std::int16_t>(bareY)),
      nullptr));
  ASSERT_NE(under, nullptr);
  ASSERT_EQ(under->child, XCB_WINDOW_NONE) << "a window covers the screen's corner";
  ASSERT_TRUE(client_.Sync());
  testing::RealUser user;
  ASSERT_TRUE(user.Ok());
  struct Case {
    const char* name;
    xcb_window_t clickIn;
    int x;
    int y;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"on the bare screen", root, bareX, bareY, 1,
       "vitrine: no window was picked (the click was on the bare screen)\n"},
      {"on the window", window, 60, 40, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    user.MoveTo(window, 50, 50);
    bool clicked = false;
    const std::string path = folder_ / "picked.png";
    const testing::CapturedRun run = Run({"--grab", "pick", "--output", path}, [&](const xcb_generic_event_t& event) {
      if ((event.response_type & 0x7F) != XCB_LEAVE_NOTIFY || clicked) return;
      const auto& leave = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
      if (leave.event != window || leave.mode != XCB_NOTIFY_MODE_GRAB) return;
      clicked = true;
      user.Click(k.clickIn, k.x, k.y);
    });
    EXPECT_TRUE(clicked) << "the program never held the pointer";
    ASSERT_EQ(run.status, k.status) << run.err;
    EXPECT_EQ(run.err, k.err);
    if (k.status == 0) {
      EXPECT_EQ(DecodedByImageMagick(path), Opaque(pictures_[window]));
    } else {
      EXPECT_TRUE(testing::Names(folder_.Path()).empty());
    }
    EXPECT_TRUE(user.LetGo());
  }
}

// Each failure is one line on standard error with status 1, and the file
// that was there stays as it was.
TEST_F(ProgramGrab, FailuresSayWhichAndKeepTheOldFile) {
  const xcb_window_t gone = client_.Create(WindowSpec{});
  client_.Destroy(gone);
  const xcb_window_t unmapped = client_.Create(WindowSpec{.x = 10, .y = 10, .width = 50, .height = 40});
  const xcb_window_t shown = Shown(WindowSpec{.x = 10, .y = 10, .width = 50, .height = 40}, 71);
  // An input-only window takes input and has no pixels.
  xcb_connection_t* x = client_.get();
  const xcb_window_t inputOnly = xcb_generate_id(x);
  const std::uint32_t overrideRedirect = 1;
  xcb_create_window(x, 0, inputOnly, client_.Root(), 70, 10, 50, 40, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
  xcb_map_window(x, inputOnly);
  ASSERT_TRUE(client_.Sync());
  const std::string old = folder_ / "old.png";
  testing::WriteBytes(old, "old");
  struct FailureCase {
    std::vector<std::string> words;
    std::string message;
  };
  const FailureCase cases[] = {
      {{"--grab", Hex(gone), "--output", old}, "vitrine: window " + Hex(gone) + " does not exist\n"},
      {{"--grab", Hex(unmapped), "--output", old},
       "vitrine: window " + Hex(unmapped) +
           " is not shown (it or a window around it is unmapped), so it has no picture\n"},
      {{"--grab", Hex(inputOnly), "--output", old},
       "vitrine: window " + Hex(inputOnly) +
           " has no client area (zero size, minimised, or input-only, which has no pixels)\n"},
      {{"--grab", Hex(shown), "--output", folder_ / "no/such/folder.png"},
       "vitrine: Cannot create file \"" + folder_ / "no/such/folder.png" + "\". No such file or directory\n"},
  };
  for (const FailureCase& c : cases) {
    const testing::CapturedRun run = Run(c.words);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, c.message);
    const std::vector<std::uint8_t> kept = ReadBytes(old);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
  }
  xcb_destroy_window(x, inputOnly);
  const testing::CapturedRun format = Run({"--grab", Hex(shown), "--output", folder_ / "picture.gif"});
  EXPECT_EQ(format.status, 2);
  EXPECT_EQ(testing::Names(folder_.Path()), std::vector<std::string>{"old.png"});
}

// A depth-16 screen: the picture converted through the visual's masks, as
// the Grab command does; run on a server of that depth.
TEST_F(ProgramGrab, Depth16ScreenConvertsThroughItsMasks) {
  if (client_.Screen().root_depth != 16) GTEST_SKIP() << "needs a depth-16 screen";
  const xcb_window_t window = Shown(WindowSpec{.x = 30, .y = 30, .width = 64, .height = 48}, 81);
  const std::string path = folder_ / "deep.png";
  const testing::CapturedRun run = Run({"--grab", Hex(window), "--output", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(DecodedByImageMagick(path), Opaque(testing::As565(pictures_[window])));
}

}  // namespace
}  // namespace vitrine
