#include "tests/support/SlowPainter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace vitrine::testing {

SlowPainter::SlowPainter(TestClient::WindowSpec shape, const Bitmap32& picture,
                         std::optional<std::chrono::milliseconds> delay, std::string_view title)
    : picture_(picture), delay_(delay) {
  window_ = client_.Create(shape);
  if (!title.empty()) client_.SetNetWmName(window_, title);
  EXPECT_TRUE(shape.managed ? client_.MapManaged(window_) : client_.MapAndWait(window_));
  client_.Draw(window_, picture_);
  EXPECT_EQ(pipe(wake_), 0);
  thread_ = std::thread([this] { Serve(); });
}

SlowPainter::~SlowPainter() {
  const char stop = 'q';
  EXPECT_EQ(write(wake_[1], &stop, 1), 1);
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}

void SlowPainter::Sync() {
  std::unique_lock lock(mutex_);
  const int target = synced_ + 1;
  const char ask = 's';
  ASSERT_EQ(write(wake_[1], &ask, 1), 1);
  ASSERT_TRUE(syncedChanged_.wait_for(lock, std::chrono::seconds(10), [&] { return synced_ >= target; }))
      << "the painter did not answer";
}

void SlowPainter::Serve() {
  using Clock = std::chrono::steady_clock;
  xcb_connection_t* c = client_.get();
  bool pending = false;  // a drawing is due at `due`
  Clock::time_point due{};
  const auto take = [&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == XCB_EXPOSE) {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (expose->window == window_ && expose->count == 0) {
          ++exposures_;
          if (delay_ && !pending) {
            pending = true;
            due = Clock::now() + *delay_;
          }
        }
      }
      std::free(event);
    }
  };
  for (;;) {
    int timeout = -1;
    if (pending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(left, 0)) + 1;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    poll(fds, 2, timeout);
    take();
    if (pending && Clock::now() >= due) {
      pending = false;
      client_.Draw(window_, picture_);
    }
    if ((fds[1].revents & POLLIN) != 0) {
      char word = 0;
      if (read(wake_[0], &word, 1) != 1 || word == 'q') return;
      free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      take();
      std::lock_guard lock(mutex_);
      ++synced_;
      syncedChanged_.notify_all();
    }
  }
}

}  // namespace vitrine::testing
