#pragma once

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <vector>

namespace vitrine::testing {

// A small reparenting window manager of the test's own, for a server that
// has none (PrivateServer). It frames each window that asks to be mapped:
// a frame with decoration children (a title bar with two buttons, three
// borders), optionally nested inside a second frame of the same kind, the
// client inside the innermost with WM_STATE Normal. A client that withdraws
// (unmaps itself) loses WM_STATE and its frame is unmapped, the client kept
// inside it. Like a real manager it shows its own check window, titled
// "Vitrine test WM", at -100,-100.
//
// It runs on the test's thread: Settle() handles what the server has for it.
class TestWindowManager {
 public:
  // Connects to DISPLAY and takes the root's substructure redirection; Ok()
  // is false when that failed (another window manager runs).
  TestWindowManager();
  TestWindowManager(const TestWindowManager&) = delete;
  TestWindowManager& operator=(const TestWindowManager&) = delete;
  ~TestWindowManager();

  bool Ok() const { return ok_; }

  // The next frames made for `client` are `depth` frames deep (1 or 2).
  void NestFrames(xcb_window_t client, int depth) { depths_[client] = depth; }
  // Handles every request and notice the server sent before this call,
  // with the round trips that make sure they have all arrived.
  void Settle();

  // Keeps the EWMH client list on the root (_NET_CLIENT_LIST, the framed
  // clients in the order they were framed) with a live
  // _NET_SUPPORTING_WM_CHECK, as real managers do; from now on it is kept up
  // to date at every framing and withdrawal.
  void AnnounceClientList();
  // Writes `clients` as the client list as it is, right or wrong.
  void SetClientList(const std::vector<xcb_window_t>& clients);
  // The check window stops naming itself, as one a manager left behind.
  void LeaveStaleCheck();

  xcb_window_t CheckWindow() const { return check_; }
  // Frames of `client`, the outermost first; empty when it has none.
  std::vector<xcb_window_t> FramesOf(xcb_window_t client) const;
  // Every window a frame is made of except the clients.
  const std::vector<xcb_window_t>& NonClientWindows() const { return nonClient_; }

 private:
  void Sync();
  void Frame(xcb_window_t client);
  void Withdrawn(xcb_window_t client);
  void PublishClientList();
  xcb_window_t Decorated(xcb_window_t parent, int x, int y, int width, int height);
  xcb_atom_t Atom(const std::string& name);

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_window_t check_ = 0;
  bool ok_ = false;
  bool announce_ = false;
  std::vector<xcb_window_t> clients_;  // framed and not withdrawn, in framing order
  std::map<xcb_window_t, int> depths_;
  std::map<xcb_window_t, std::vector<xcb_window_t>> frames_;
  std::vector<xcb_window_t> nonClient_;
};

}  // namespace vitrine::testing
