#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Bitmap32.h"

namespace vitrine::testing {

// A client of its own on the test's X server: makes, titles, stacks, draws
// and destroys windows the way other programs do. It waits for the server
// (a round trip, or the event that proves a change) and for the window
// manager (the event its work causes), never for the clock; a wait that
// does not end within a bound fails the test.
//
// Every window it makes reports its exposure, map state and property
// changes to it.
class TestClient {
 public:
  struct WindowSpec {
    int x = 0;  // in the parent's coordinates, pixels
    int y = 0;
    int width = 40;
    int height = 30;
    xcb_window_t parent = XCB_WINDOW_NONE;  // none: the root
    // A top-level window that the window manager frames and places.
    // Otherwise a top-level window is override-redirect: placed exactly,
    // no frame.
    bool managed = false;
    bool argb = false;  // a depth-32 visual, see ArgbVisual()
    int borderWidth = 0;
  };
  // What a window shows where nothing was drawn, and its border: colours
  // no pattern is made of, so a picture read from the wrong place shows.
  static constexpr std::uint32_t kBackground = 0xFFFF00FF;
  static constexpr std::uint32_t kBorder = 0xFF00FF00;

  // Connects to DISPLAY; the test fails when there is no server.
  TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;
  // Destroys its windows and waits until the window manager has let go of
  // them, so that the next test meets a desktop without them (a frame the
  // manager still holds could vanish under that test's window walk).
  ~TestClient();

  bool Ok() const;
  xcb_connection_t* get() const { return c_; }
  xcb_window_t Root() const;
  const xcb_screen_t& Screen() const { return *screen_; }
  // A depth-32 TrueColor visual, 0 when the server has none.
  xcb_visualid_t ArgbVisual() const { return argbVisual_; }
  xcb_atom_t Atom(const std::string& name);

  // A new window on top of its siblings, unmapped.
  xcb_window_t Create(const WindowSpec& shape);

  // Titles: _NET_WM_NAME (UTF8_STRING) and WM_NAME of the given type
  // ("STRING" is Latin-1). Bytes are set as given, valid or not.
  void SetNetWmName(xcb_window_t window, std::string_view bytes);
  void SetWmName(xcb_window_t window, std::string_view bytes, const std::string& type = "STRING");

  // Maps a window without waiting: one shown only once its parent is, or a
  // batch that a Sync() ends.
  void Map(xcb_window_t window);
  // Maps `window` (its parent being shown) and waits until it is shown
  // (Expose).
  bool MapAndWait(xcb_window_t window);
  // Maps a managed window and waits until the window manager has taken it
  // (WM_STATE Normal) and it is shown (Expose).
  bool MapManaged(xcb_window_t window);
  bool UnmapAndWait(xcb_window_t window);
  // Asks for the pointer's crossings of `window`, which must be under the
  // pointer, then waits until another client's grab takes the pointer from
  // it (LeaveNotify of mode Grab): the grab has begun.
  void WatchPointerGrab(xcb_window_t window);
  bool WaitForPointerGrab(xcb_window_t window);
  // Asks the window manager to minimise `window` and waits for WM_STATE
  // Iconic.
  bool IconifyAndWait(xcb_window_t window);
  // Destroys the window; done when this returns.
  void Destroy(xcb_window_t window);
  // To the top, or the bottom, of its siblings.
  void Raise(xcb_window_t window);
  void Lower(xcb_window_t window);
  // Draws `picture` into `window` at its origin; done when this returns.
  // Windows of depth 24, 32 and 16 (565).
  void Draw(xcb_window_t window, const Bitmap32& picture);
  xcb_window_t Parent(xcb_window_t window);

  // Asks the window manager to activate `window` (another client's too), as
  // a click on its task bar entry would. Qt's tests wait for the focus.
  void RequestActivation(xcb_window_t window);

  // The shown top-level window of the program whose process is `pid`, by
  // its _NET_WM_PID among the window manager's clients; none when it has
  // none.
  xcb_window_t ProgramWindow(int pid);
  // A round trip through that program (EWMH's _NET_WM_PING to
  // `programWindow`, answered to the root): it has handled every event and
  // finished the work its event loop held when the ping came. False, and
  // the test fails, after a bound.
  bool PingProgram(xcb_window_t programWindow);

  // A round trip: the server has carried out every request sent so far.
  // False when it reported an error since the last Sync.
  [[nodiscard]] bool Sync();
  // A round trip through the window manager: it has handled every event
  // the server sent it before (windows withdrawn or destroyed, frames
  // taken down). False, and the test fails, after a bound.
  bool SyncWithWindowManager();
  // Whether a window manager runs on the server (it announces itself on
  // the root window, EWMH's _NET_SUPPORTING_WM_CHECK).
  bool HasWindowManager();

 private:
  // Handles events until `done` holds; false, and the test fails, after a
  // bound.
  bool WaitFor(const std::function<bool()>& done, const char* what);
  void Take(const xcb_generic_event_t& event);
  std::int64_t ReadWmState(xcb_window_t window);
  void SendToRoot(const xcb_client_message_event_t& message);

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  xcb_visualid_t argbVisual_ = 0;
  xcb_colormap_t argbColormap_ = 0;
  xcb_atom_t wmStateAtom_ = XCB_ATOM_NONE;
  xcb_atom_t frameExtentsAtom_ = XCB_ATOM_NONE;
  xcb_window_t probe_ = XCB_WINDOW_NONE;  // for SyncWithWindowManager
  // Top-level windows still to be destroyed; their children go with them.
  std::vector<xcb_window_t> topLevel_;
  bool managedAny_ = false;

  // What the events have told so far.
  std::unordered_set<xcb_window_t> exposed_;
  std::unordered_set<xcb_window_t> unmapped_;
  std::unordered_set<xcb_window_t> grabbedAway_;  // the pointer taken from it by a grab
  std::uint32_t pingsAnswered_ = 0;               // the timestamp of the last ping answered
  xcb_atom_t pingAtom_ = XCB_ATOM_NONE;
  std::unordered_map<xcb_window_t, std::int64_t> wmState_;  // -1: none
  bool frameExtentsSet_ = false;
  int errors_ = 0;
  int errorsAtLastSync_ = 0;
};

}  // namespace vitrine::testing
