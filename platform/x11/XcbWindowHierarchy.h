#pragma once

#include "platform/x11/BackendOnly.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/WindowHierarchy.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

// A snapshot of the whole window hierarchy of one screen, read from the X
// server once and then served from memory, so that a walk costs one round
// trip per level of nesting instead of several per window.
//
// The top level is what the ICCCM calls top-level windows: the root's
// children, each window manager's frame replaced by the client window inside
// it (the one that carries WM_STATE). The frame's own windows (title bar,
// borders, buttons) are the window manager's, not the program's: they are
// not in the snapshot's hierarchy, and asked for they answer as windows that
// do not exist. A root child that holds no client (override-redirect menus,
// the window manager's own windows, withdrawn windows, any window with no
// window manager) is a top-level window as it is.
//
// Order at every level is topmost first. A window that vanished while the
// snapshot was taken (the server refused a request for it) has an empty
// text, is not shown and has no child; the walk of its level goes on with
// the window below it, since the snapshot knows the order.
class XcbWindowHierarchy final : public WindowHierarchy {
 public:
  // Reads the windows below the root of the screen `applicationWindow` is
  // on (the default screen for 0): all of them but the frames' decorations
  // where the window manager's client list names the frames (see `search`).
  // Never fails: a broken connection gives an empty desktop.
  //
  // `beforeLevel`, when set, is called before the requests of each level go
  // out, with the level's depth (0 asks about the root, 1 about its
  // children): a test changes the desktop there, between the levels.
  //
  // `search` says how frames are told from other windows at the top level.
  // kClientList: with a live window manager (its _NET_SUPPORTING_WM_CHECK
  // window names itself), each client of its _NET_CLIENT_LIST is asked for
  // along with the root's children and climbs to the root's child that
  // frames it; that frame is not walked, only the client's own windows are.
  // A root child no listed client claims (no manager, a client that
  // vanished, a list that disagrees with the tree) is searched as kFullSearch
  // does. kFullSearch: every window below the root is read, and each root
  // child's client is found by the WM_STATE search. Both give the same
  // hierarchy on a desktop that holds still.
  //
  // `reuse`, when set, is an earlier snapshot of the same screen: a root
  // child it knew is taken from it with everything below, as it was then,
  // instead of being asked again; the root's children themselves, their
  // order and new ones are read afresh. For the first tree at start-up,
  // whose snapshot was read ahead while the program started.
  enum class Search { kClientList, kFullSearch };
  static std::unique_ptr<XcbWindowHierarchy> Capture(XcbConnection& connection, HWND applicationWindow,
                                                     const std::function<void(int depth)>& beforeLevel = {},
                                                     Search search = Search::kClientList,
                                                     const XcbWindowHierarchy* reuse = nullptr);

  // A snapshot being read, one level of the hierarchy a step: the requests
  // of a level go out at once, and its replies are read at the next step,
  // so the program can do other work while the server answers. Capture()
  // is a Reading stepped to its end.
  class Reading {
   public:
    // Sends the first level's requests.
    Reading(XcbConnection& connection, HWND applicationWindow, Search search = Search::kClientList,
            const XcbWindowHierarchy* reuse = nullptr, std::function<void(int depth)> beforeLevel = {});
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    // Reads what is still outstanding, so no reply is left queued.
    ~Reading();

    bool Done() const;
    // Reads the replies of the level sent last (waiting for them when they
    // have not all come) and sends the next level's requests.
    void Step();
    // Steps to the end; the snapshot. Once only.
    std::unique_ptr<XcbWindowHierarchy> Finish();

   private:
    struct State;
    std::unique_ptr<State> state_;
  };

  HWND GetWindow(HWND window, unsigned command) override;
  HWND FindWindowExA(HWND parent, HWND childAfter) override;
  int GetWindowTextA(HWND window, std::string& text, int maxCount) override;
  bool IsWindowVisible(HWND window) override;
  std::size_t WindowCountHint() override { return WindowCount(); }

  // The root window the snapshot was taken below, and the number of windows
  // in it, the root included.
  HWND Root() const { return nodes_.empty() ? 0 : nodes_.front().window; }
  std::size_t WindowCount() const { return nodes_.size(); }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Node {
    HWND window = 0;
    std::uint32_t firstChild = kNone;  // topmost child
    std::uint32_t next = kNone;        // the sibling below
    std::uint32_t textOffset = 0;      // into texts_, UTF-8
    std::uint32_t textLength = 0;
    bool viewable = false;
    bool clientState = false;  // carries WM_STATE
    bool nonClient = false;    // part of a frame: not in the hierarchy
  };

  XcbWindowHierarchy() = default;
  void Vanished(std::uint32_t node);
  // Puts the client windows in their frames' places at the top level.
  void AdoptClients();
  std::uint32_t ClientIn(std::uint32_t frame) const;
  void HideFrame(std::uint32_t frame, std::uint32_t client);
  const Node* Find(HWND window) const;

  std::vector<Node> nodes_;  // nodes_[0] is the root
  std::unordered_map<HWND, std::uint32_t> index_;
  // Each root child's window -> the node in its place at the top level (its
  // own, or its client's).
  std::unordered_map<HWND, std::uint32_t> topOf_;
  std::string texts_;
};

// The hierarchy the window walk reads: a fresh snapshot of the screen of
// `applicationWindow` (the default screen for 0).
std::unique_ptr<WindowHierarchy> CaptureWindowHierarchy(XcbConnection& connection, HWND applicationWindow);

}  // namespace vitrine
