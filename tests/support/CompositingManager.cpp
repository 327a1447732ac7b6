#include "tests/support/CompositingManager.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/x11/XcbReply.h"

extern char** environ;

namespace vitrine::testing {

namespace {

constexpr auto kBound = std::chrono::seconds(20);

}  // namespace

CompositingManager::CompositingManager(TestClient& client) : client_(client) {
  xcb_connection_t* c = client.get();
  selection_ = client.Atom("_NET_WM_CM_S0");
  if (SelectionOwned()) {
    ADD_FAILURE() << "another compositing manager is running";
    return;
  }
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (fixes == nullptr || fixes->present == 0) {
    ADD_FAILURE() << "the server has no XFixes to follow the selection with";
    return;
  }
  selectionEvent_ = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
  xcb::Owned<xcb_xfixes_query_version_reply_t>(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  xcb_xfixes_select_selection_input(c, client.Screen().root, selection_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  if (!client.Sync()) ADD_FAILURE() << "the server refused to report the selection's owner";

  char name[] = "xcompmgr";
  char* argv[] = {name, nullptr};
  if (posix_spawnp(&pid_, name, nullptr, nullptr, argv, environ) != 0) {
    pid_ = -1;
    ADD_FAILURE() << "xcompmgr could not be started";
    return;
  }
  // glibc 2.36 declares pidfd_open without C linkage, so the call goes direct.
  exited_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  running_ = WaitUntilOwned(true);
  if (!running_) {
    ADD_FAILURE() << "xcompmgr did not take the compositing manager selection";
    return;
  }
  running_ = WaitUntilRedirecting();
  if (!running_) ADD_FAILURE() << "xcompmgr took the selection but keeps no window off the screen";
}

CompositingManager::~CompositingManager() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (exited_ >= 0) close(exited_);
  exited_ = -1;
  // The server frees the selection once it has seen the connection close.
  if (running_ && !WaitUntilOwned(false)) ADD_FAILURE() << "the server kept xcompmgr's selection";
}

bool CompositingManager::SelectionOwned() {
  xcb_connection_t* c = client_.get();
  const xcb::Owned<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
  return reply != nullptr && reply->owner != XCB_WINDOW_NONE;
}

bool CompositingManager::WaitUntilRedirecting() {
  // xcompmgr takes the selection before it redirects the root's children:
  // a window made in between would be redirected later, and be exposed
  // then. Nothing reports the redirection, so a window of the test's own
  // is asked, a round trip a time, whether the server keeps its pixmap.
  xcb_connection_t* c = client_.get();
  const xcb_window_t probe = client_.Create({.x = -10, .y = -10, .width = 1, .height = 1});
  const bool mapped = client_.MapAndWait(probe);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  bool redirected = false;
  while (mapped && !redirected && std::chrono::steady_clock::now() < deadline) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb::Owned<xcb_generic_error_t> error{
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, probe, pixmap))};
    redirected = error == nullptr;
    if (redirected) {
      xcb_free_pixmap(c, pixmap);
    } else {
      usleep(2000);
    }
  }
  client_.Destroy(probe);
  return redirected;
}

bool CompositingManager::WaitUntilOwned(bool owned) {
  xcb_connection_t* c = client_.get();
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    if (SelectionOwned() == owned) return true;
    // Until the selection changes hands, or xcompmgr ends.
    bool changed = false;
    while (!changed) {
      while (const xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7F) == selectionEvent_) changed = true;
      }
      if (changed) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(c) != 0) return false;
      pollfd fds[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {exited_, POLLIN, 0}};
      poll(fds, exited_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
      if (owned && exited_ >= 0 && (fds[1].revents & POLLIN) != 0) return SelectionOwned();  // xcompmgr died
    }
  }
}

}  // namespace vitrine::testing
