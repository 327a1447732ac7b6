// grab_click_bench RUNS: the GRAB click as a user meets it, beside `xwd -id`
// of the same window, run by run in turn. A click is timed from the press
// of the real main window's GRAB button until the view's new picture has
// been painted, sent to the X server and handled there (a round trip on the
// program's own connection after Qt's flush). The window is screen-sized,
// drawn by its own client (this program's second connection).
//
// Checks what it made: the view's picture is the window's pattern pixel for
// pixel, the screen shows the view's back buffer, xwd wrote a whole dump.
// Prints "click_median_ms M xwd_median_ms M runs N"; exits 1 when a check
// failed.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/x11/X11Desktop.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The pixel at (x, y) of the window, as a grab gives it.
std::uint32_t PatternPixel(int x, int y) {
  return 0xFF000000u |
         ((static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) & 0x00FFFFFFu);
}

// Counts the paints of a widget.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

bool Fail(const char* why) {
  std::fprintf(stderr, "grab_click_bench: %s\n", why);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc == 2 ? std::atoi(argv[1]) : 0;
  if (runs < 1) {
    std::fprintf(stderr, "usage: grab_click_bench RUNS\n");
    return 2;
  }
  QApplication app(argc, argv);
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  auto desktop = vitrine::OpenX11Desktop().desktop;
  if (x11 == nullptr || !desktop) {
    Fail("needs an X server on DISPLAY");
    return 1;
  }
  xcb_connection_t* qtConnection = x11->connection();

  // The window's client, with the window below all others so that the main
  // window stays in view.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (screen->root_depth != 24) {
    Fail("needs a depth-24 screen");
    return 1;
  }
  const std::uint16_t width = screen->width_in_pixels;
  const std::uint16_t height = screen->height_in_pixels;
  const xcb_pixmap_t pattern = xcb_generate_id(c);
  xcb_create_pixmap(c, 24, pattern, screen->root, width, height);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pattern, 0, nullptr);
  std::vector<std::uint32_t> row(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = PatternPixel(x, y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pattern, gc, width, 1, 0, static_cast<std::int16_t>(y), 0, 24,
                  width * 4u, reinterpret_cast<const std::uint8_t*>(row.data()));
  }

  vitrine::TChooseForm form(*desktop);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    Fail("the main window was not shown");
    return 1;
  }

  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {pattern, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  const std::uint32_t below[] = {XCB_STACK_MODE_BELOW};
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, below);
  xcb_map_window(c, window);
  Sync(c);
  Sync(c);
  form.SelectedHandle = window;

  PaintCounter counter;
  form.ImgView321->installEventFilter(&counter);
  const std::string id = std::to_string(window);
  char dump[] = "/tmp/vitrine-xwd-XXXXXX";
  const int fd = mkstemp(dump);
  if (fd >= 0) close(fd);
  std::string args[] = {"xwd", "-id", id, "-silent", "-out", dump};
  char* xwdArgv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                     args[4].data(), args[5].data(), nullptr};

  std::vector<double> clicks;
  std::vector<double> xwds;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    const int before = counter.paints;
    const auto start = Clock::now();
    QTest::mouseClick(form.cyBitBtn1, Qt::LeftButton);
    // The paint and Qt's flush to the server happen in one pass of the
    // event loop; the round trip then waits until the server has them.
    while (counter.paints == before) QCoreApplication::processEvents(QEventLoop::AllEvents);
    Sync(qtConnection);
    clicks.push_back(Ms(Clock::now() - start));

    const auto xwdStart = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "xwd", nullptr, nullptr, xwdArgv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ok = Fail("xwd failed");
      break;
    }
    xwds.push_back(Ms(Clock::now() - xwdStart));
  }

  struct stat dumped {};
  if (ok &&
      (stat(dump, &dumped) != 0 || static_cast<std::uint64_t>(dumped.st_size) < std::uint64_t{width} * height * 4)) {
    ok = Fail("xwd wrote no whole picture");
  }
  std::remove(dump);

  const vitrine::Bitmap32& picture = form.ImgView321->Bitmap();
  if (ok && (picture.Width() != width || picture.Height() != height)) ok = Fail("the view's picture has another size");
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (picture.Pixel(x, y) != PatternPixel(x, y)) {
        ok = Fail("the view's picture is not the window's");
        break;
      }
    }
  }
  // What the server shows of the viewport: the back buffer the view painted.
  if (ok) {
    const vitrine::Bitmap32& buffer = form.ImgView321->ComposeBackBuffer();
    const vitrine::ClipRect viewport = form.ImgView321->GetViewportRect();
    const QPoint at = form.ImgView321->mapToGlobal(QPoint(0, 0));
    const QImage shown = form.screen()->grabWindow(0, at.x(), at.y(), viewport.Width(), viewport.Height()).toImage();
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
    if (rgb.width() != viewport.Width() || rgb.height() != viewport.Height()) {
      ok = Fail("the view could not be read back from the server");
    }
    for (int y = 0; ok && y < viewport.Height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int x = 0; x < viewport.Width(); ++x) {
        if ((line[x] & 0xFFFFFFu) != (buffer.Pixel(x, y) & 0xFFFFFFu)) {
          ok = Fail("the server does not show what the view painted");
          break;
        }
      }
    }
  }
  xcb_disconnect(c);
  if (!ok) return 1;
  std::printf("click_median_ms %.3f xwd_median_ms %.3f runs %d\n", Median(clicks), Median(xwds), runs);
  return 0;
}
