// One paint of the magnifying lens, 1024 × 1024 view pixels at zoom 4 on a
// 3840 × 2160 back buffer, beside a plain copy of the same 1024 × 1024
// pixels out of the buffer, measured in the same run. Every timed paint is
// checked against the reference arithmetic of the lens tests; a difference
// fails the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "grab/LensPaint.h"
#include "platform/base/Bitmap32.h"
#include "tests/support/LensReference.h"

namespace vitrine {
namespace {

constexpr int kBufferWidth = 3840;
constexpr int kBufferHeight = 2160;
constexpr int kLens = 1024;
constexpr float kZoom = 4.0f;
// The lens at the buffer's centre, in view pixels.
constexpr FloatRect kArea{(kBufferWidth - kLens) / 2.0f, (kBufferHeight - kLens) / 2.0f, (kBufferWidth + kLens) / 2.0f,
                          (kBufferHeight + kLens) / 2.0f};
const ClipRect kClip{0, 0, kBufferWidth, kBufferHeight};

bool failed = false;

void Fail(benchmark::State& state, const char* what) {
  std::fprintf(stderr, "lens_bench: %s\n", what);
  failed = true;
  state.SkipWithError(what);
}

// A picture no two neighbouring pixels of which are alike.
const Bitmap32& Pristine() {
  static const Bitmap32 buffer = [] {
    Bitmap32 b(kBufferWidth, kBufferHeight);
    for (int y = 0; y < kBufferHeight; ++y) {
      for (int x = 0; x < kBufferWidth; ++x) {
        b.SetPixel(x, y,
                   Color32(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                           static_cast<std::uint8_t>(x ^ y)));
      }
    }
    return b;
  }();
  return buffer;
}

// Puts back the buffer's pixels under the lens, outside the timing, so that
// every paint samples the same picture.
void Restore(Bitmap32& buffer, const ClipRect& lens) {
  const Bitmap32& pristine = Pristine();
  for (int y = lens.top; y < lens.bottom; ++y) {
    std::memcpy(buffer.ScanLine(y) + lens.left, pristine.ScanLine(y) + lens.left,
                static_cast<std::size_t>(lens.Width()) * sizeof(std::uint32_t));
  }
}

void Paint(benchmark::State& state, bool newPicture) {
  const LensFrame frame = LensFrameOf(kArea);
  const auto reference = testing::ReferenceLens(kArea, kZoom, Pristine(), kClip);
  Bitmap32 buffer = Pristine();
  Bitmap32 partial;
  for (auto _ : state) {
    state.PauseTiming();
    Restore(buffer, frame.pixels);
    // A move keeps the lens's size and fills the partial image in place; a
    // resize makes a new one.
    if (newPicture) partial = Bitmap32();
    state.ResumeTiming();
    if (!PaintLens(frame, kZoom, buffer, kClip, partial)) {
      Fail(state, "the lens was not painted");
      return;
    }
    benchmark::DoNotOptimize(partial.Bits());
    benchmark::ClobberMemory();
  }
  if (!(partial == reference.picture)) return Fail(state, "the lens picture differs from the reference");
  if (!(buffer == reference.buffer)) return Fail(state, "the painted buffer differs from the reference");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLens * kLens * 4);
}

void BM_PlainCopy(benchmark::State& state) {
  const LensFrame frame = LensFrameOf(kArea);
  const ClipRect& r = frame.pixels;
  Bitmap32 buffer = Pristine();
  Bitmap32 copy(kLens, kLens);
  for (auto _ : state) {
    state.PauseTiming();
    Restore(buffer, r);
    state.ResumeTiming();
    for (int y = 0; y < kLens; ++y) {
      std::memcpy(copy.ScanLine(y), buffer.ScanLine(r.top + y) + r.left, kLens * sizeof(std::uint32_t));
    }
    benchmark::DoNotOptimize(copy.Bits());
    benchmark::ClobberMemory();
  }
  for (int y = 0; y < kLens; ++y) {
    if (std::memcmp(copy.ScanLine(y), Pristine().ScanLine(r.top + y) + r.left, kLens * sizeof(std::uint32_t)) != 0) {
      return Fail(state, "the copy differs from the buffer");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kLens * kLens * 4);
}

void BM_LensPaint(benchmark::State& state) { Paint(state, false); }
void BM_LensPaintNewSize(benchmark::State& state) { Paint(state, true); }

BENCHMARK(BM_PlainCopy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensPaint)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LensPaintNewSize)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vitrine

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return vitrine::failed ? 1 : 0;
}
