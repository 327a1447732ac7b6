#pragma once

// For Google Benchmark programs whose benchmarks check what they produced:
// a benchmark that finds its result wrong stops with an error, and the
// program then exits non-zero, so that a broken fast path cannot pass for a
// fast one.

#include <benchmark/benchmark.h>

#include <string>

namespace vitrine::bench {

inline bool& AnyBenchmarkFailed() {
  static bool failed = false;
  return failed;
}

// Ends `state`'s benchmark with `why` as its error (the first reason only).
inline void Fail(benchmark::State& state, const std::string& why) {
  AnyBenchmarkFailed() = true;
  if (!state.error_occurred()) state.SkipWithError(why.c_str());
}

// The program's main: runs the benchmarks the flags select; 1 when any
// failed.
inline int RunCheckedBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return AnyBenchmarkFailed() ? 1 : 0;
}

}  // namespace vitrine::bench
