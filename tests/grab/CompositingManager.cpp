#include "tests/grab/CompositingManager.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace vitrine::testing {

namespace {

xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection) {
  auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  std::free(reply);
  return owner;
}

}  // namespace

CompositingManager::CompositingManager(TestClient& client) {
  xcb_connection_t* c = client.get();
  const xcb_atom_t selection = client.Atom("_NET_WM_CM_S0");
  if (Owner(c, selection) != XCB_WINDOW_NONE) {
    ADD_FAILURE() << "another compositing manager is running";
    return;
  }
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (fixes == nullptr || fixes->present == 0) return;
  std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  xcb_xfixes_select_selection_input(c, client.Screen().root, selection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
  if (!client.Sync()) ADD_FAILURE() << "the server refused to report the selection's owner";

  char name[] = "xcompmgr";
  char* argv[] = {name, nullptr};
  if (posix_spawnp(&pid_, name, nullptr, nullptr, argv, environ) != 0) {
    pid_ = -1;
    return;
  }
  const int ownerEvent = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!running_ && std::chrono::steady_clock::now() < deadline) {
    while (auto* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == ownerEvent) running_ = true;
      std::free(event);
    }
    if (running_) break;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, 100);  // also wakes to notice an xcompmgr that died
  }
  if (!running_) ADD_FAILURE() << "xcompmgr did not take the compositing manager selection";
}

CompositingManager::~CompositingManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace vitrine::testing
