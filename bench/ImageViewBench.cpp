// A full repaint of a 3840 × 2160 viewport, beside a plain memcpy of the
// same number of bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/BackBufferPainter.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/qt/ImgView32.h"

namespace vitrine {
namespace {

constexpr int kViewportWidth = 3840;
constexpr int kViewportHeight = 2160;

Bitmap32 Picture(int width, int height) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, Color32(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7));
  }
  return picture;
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kViewportWidth * kViewportHeight * 4);
}

void BM_RepaintNormal(benchmark::State& state) { Repaint(state, 3840, 2160, ScaleMode::smNormal); }
void BM_RepaintStretch(benchmark::State& state) { Repaint(state, 1000, 700, ScaleMode::smStretch); }
// Shrinking samples every row anew: no row repeats the one above it.
void BM_RepaintResizeDown(benchmark::State& state) { Repaint(state, 7680, 4320, ScaleMode::smResize); }

// The whole on-screen path of the widget: compose, then Qt's blit of the
// buffer into the window's backing store and its flush to the X server.
void BM_WidgetRepaintNormal(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display");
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
    state.SkipWithError("window not exposed");
    return;
  }
  state.SetLabel("window " + std::to_string(window->width()) + "x" + std::to_string(window->height()));
  for (auto _ : state) view->repaint();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kViewportWidth * kViewportHeight * 4);
}

BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintNormal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintStretch)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintResizeDown)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetRepaintNormal)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vitrine
