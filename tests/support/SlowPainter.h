#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/base/Bitmap32.h"
#include "tests/support/TestClient.h"

namespace vitrine::testing {

// A program of its own on the test's X server with one top-level window
// holding a known picture, which it draws again `delay` after each
// exposure (as a busy program does), or never again when there is none.
// It serves its window on a thread of its own, so the test's thread can
// run the program under test meanwhile.
class SlowPainter {
 public:
  SlowPainter(TestClient::WindowSpec shape, const Bitmap32& picture, std::optional<std::chrono::milliseconds> delay,
              std::string_view title = {});
  SlowPainter(const SlowPainter&) = delete;
  SlowPainter& operator=(const SlowPainter&) = delete;
  ~SlowPainter();

  xcb_window_t Window() const { return window_; }
  const Bitmap32& Picture() const { return picture_; }
  // Exposures its window has heard of since it was first shown.
  int Exposures() const { return exposures_.load(); }
  // A round trip of its own: every exposure the server sent it before
  // this call is counted once this returns.
  void Sync();

 private:
  void Serve();

  TestClient client_;
  Bitmap32 picture_;
  std::optional<std::chrono::milliseconds> delay_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  int wake_[2] = {-1, -1};  // 's': a round trip asked for, 'q': stop
  std::atomic<int> exposures_{0};
  std::mutex mutex_;
  std::condition_variable syncedChanged_;
  int synced_ = 0;  // round trips done
  std::thread thread_;
};

}  // namespace vitrine::testing
