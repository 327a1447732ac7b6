// A full repaint of a 3840 × 2160 viewport, beside a plain memcpy of the
// same number of bytes measured in the same run. Each benchmark checks the
// pixels it produced against what they must be, and fails when they are not.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/CheckedRun.h"
#include "platform/base/Bitmap32.h"
#include "platform/imageview/BackBufferPainter.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/qt/ImgView32.h"

namespace vitrine {
namespace {

using bench::Fail;

constexpr int kViewportWidth = 3840;
constexpr int kViewportHeight = 2160;

// A picture whose pixels differ from their neighbours' and from those a
// few thousand pixels away, so that a misplaced copy shows.
Bitmap32 Picture(int width, int height) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(
          x, y,
          0xFF000000u |
              ((static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) & 0x00FFFFFFu));
    }
  }
  return picture;
}

// The bitmap index that view position `v` shows along one axis, worked out
// for that pixel alone (the painter's rule, without its tables and row
// copies): the ratio bitmap / displayed size as a 32-bit float.
int SourceIndex(int v, int pictureStart, int displayed, int bitmapSize) {
  if (displayed == 1) return (bitmapSize - 1) / 2;
  const float ratio = static_cast<float>(bitmapSize) / static_cast<float>(displayed);
  return std::clamp(static_cast<int>(static_cast<float>(v - pictureStart) * ratio), 0, bitmapSize - 1);
}

// Empty when the viewport part of `buffer` shows what `layout` places there:
// the picture where it is displayed, the background elsewhere.
std::string Misplaced(const ImageViewLayout& layout, const Bitmap32& picture, const Bitmap32& buffer) {
  const ClipRect shown = layout.PictureRect();
  for (int y = 0; y < layout.ViewportHeight(); ++y) {
    for (int x = 0; x < layout.ViewportWidth(); ++x) {
      const std::uint32_t expected = shown.Contains(x, y)
                                         ? picture.Pixel(SourceIndex(x, shown.left, shown.Width(), picture.Width()),
                                                         SourceIndex(y, shown.top, shown.Height(), picture.Height()))
                                         : layout.Settings().backgroundColor;
      if (buffer.Pixel(x, y) != expected) {
        return "view pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is wrong";
      }
    }
  }
  return {};
}

void Repaint(benchmark::State& state, int bw, int bh, ScaleMode mode) {
  const Bitmap32 picture = Picture(bw, bh);
  ImageViewLayout layout;
  layout.SetViewSize(kViewportWidth + kScrollBarSize, kViewportHeight + kScrollBarSize);
  layout.SetBitmapSize(bw, bh);
  layout.SetScaleMode(mode);
  BackBufferPainter painter;
  Bitmap32 buffer(kViewportWidth, kViewportHeight);
  painter.Paint(layout, picture, buffer);  // first paint builds the tables
  for (auto _ : state) {
    painter.Paint(layout, picture, buffer);
    benchmark::DoNotOptimize(buffer.Bits());
    benchmark::ClobberMemory();
  }
  const std::string wrong = Misplaced(layout, picture, buffer);
  if (!wrong.empty()) Fail(state, "the repaint is wrong: " + wrong);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kViewportWidth * kViewportHeight * 4);
}

void BM_Memcpy(benchmark::State& state) {
  const Bitmap32 source = Picture(kViewportWidth, kViewportHeight);
  Bitmap32 target(kViewportWidth, kViewportHeight);
  for (auto _ : state) {
    std::memcpy(target.Bits(), source.Bits(), source.PixelCount() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
  if (target != source) Fail(state, "memcpy copied something else");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kViewportWidth * kViewportHeight * 4);
}

void BM_RepaintNormal(benchmark::State& state) { Repaint(state, 3840, 2160, ScaleMode::smNormal); }
void BM_RepaintStretch(benchmark::State& state) { Repaint(state, 1000, 700, ScaleMode::smStretch); }
// An 8K picture shrunk onto the 4K viewport: 2:1 on both axes.
void BM_RepaintStretchShrink(benchmark::State& state) { Repaint(state, 7680, 4320, ScaleMode::smStretch); }
// Shrinking samples every row anew: no row repeats the one above it.
void BM_RepaintResizeDown(benchmark::State& state) { Repaint(state, 7680, 4320, ScaleMode::smResize); }

// The whole on-screen path of the widget: compose, then Qt's blit of the
// buffer into the window's backing store and its flush to the X server.
void BM_WidgetRepaintNormal(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    Fail(state, "needs an X display");
    return;
  }
  static int argc = 1;
  static char name[] = "imageview_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  auto window = std::make_unique<QWidget>();
  auto* view = new TImgView32(window.get());
  view->setGeometry(0, 0, kViewportWidth + kScrollBarSize, kViewportHeight + kScrollBarSize);
  view->SetBitmap(Picture(kViewportWidth, kViewportHeight));
  view->SetScaleMode(ScaleMode::smNormal);
  window->resize(view->size());
  window->setWindowFlag(Qt::FramelessWindowHint);
  window->move(0, 0);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) {
    Fail(state, "window not exposed");
    return;
  }
  state.SetLabel("window " + std::to_string(window->width()) + "x" + std::to_string(window->height()));
  for (auto _ : state) view->repaint();
  // What the X server shows of the viewport: the picture, one to one.
  const QImage onScreen = window->screen()
                              ->grabWindow(window->winId(), 0, 0, kViewportWidth, kViewportHeight)
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
  const Bitmap32 picture = Picture(kViewportWidth, kViewportHeight);
  if (onScreen.width() != kViewportWidth || onScreen.height() != kViewportHeight) {
    Fail(state, "the window could not be read back");
    return;
  }
  for (int y = 0; y < kViewportHeight; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(onScreen.constScanLine(y));
    for (int x = 0; x < kViewportWidth; ++x) {
      if ((row[x] & 0x00FFFFFFu) != (picture.Pixel(x, y) & 0x00FFFFFFu)) {
        Fail(state, "the screen shows a wrong pixel at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kViewportWidth * kViewportHeight * 4);
}

BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintNormal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintStretch)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintStretchShrink)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintResizeDown)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetRepaintNormal)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vitrine

int main(int argc, char** argv) { return vitrine::bench::RunCheckedBenchmarks(argc, argv); }
