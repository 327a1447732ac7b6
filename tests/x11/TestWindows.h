#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vitrine::testing {

// A client of its own on the test's X server: makes, titles, stacks and
// destroys windows the way other programs do, and waits for the server
// (a round trip, or the event that proves the change) instead of sleeping.
// Its windows go with its connection when it is destroyed.
class TestWindows {
 public:
  // Connects to DISPLAY; Ok() says whether that worked.
  TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;
  ~TestWindows();

  bool Ok() const;
  xcb_connection_t* get() const { return connection_; }
  xcb_window_t Root() const { return root_; }

  struct Shape {
    // A top-level window the window manager leaves alone (no frame).
    bool overrideRedirect = false;
    // Hear of this window's exposure and map state (for MapManaged).
    bool events = false;
    std::uint16_t width = 40;
    std::uint16_t height = 30;
  };
  // A new window on top of its siblings, unmapped.
  xcb_window_t Create(xcb_window_t parent, const Shape& shape);
  xcb_window_t Create(xcb_window_t parent) { return Create(parent, Shape{}); }

  // Titles: _NET_WM_NAME (UTF8_STRING) and WM_NAME of the given type
  // ("STRING" is Latin-1). Bytes are set as given, valid or not.
  void SetNetWmName(xcb_window_t window, std::string_view bytes);
  void SetWmName(xcb_window_t window, std::string_view bytes, const std::string& type = "STRING");

  void Map(xcb_window_t window);
  // Maps a window created with `events` under the window manager and waits
  // until it is shown (its first Expose). False after a timeout. The window
  // is handed back (withdrawn) when this client goes, see below.
  bool MapManaged(xcb_window_t window);
  void Destroy(xcb_window_t window);
  // To the top, or the bottom, of its siblings.
  void Raise(xcb_window_t window);
  void Lower(xcb_window_t window);

  // A round trip: the server has carried out every request sent so far.
  // Returns false when the server reported an error for any of them.
  bool Sync();
  int Errors() const { return errors_; }

 private:
  xcb_atom_t Atom(const std::string& name);
  void Take(xcb_generic_event_t* event);
  // Handles events until `done` holds; false after a timeout.
  template <typename Done>
  bool WaitFor(Done done);
  // Takes a managed window back from the window manager and waits until it
  // is out of its frame. Otherwise the manager would still be releasing it
  // after this client is gone, and the server may by then have given the
  // same window id to the next test's client.
  void Withdraw(xcb_window_t window);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::unordered_set<xcb_window_t> exposed_;
  std::unordered_set<xcb_window_t> released_;  // reparented back to the root
  std::vector<xcb_window_t> managed_;
  int errors_ = 0;
};

}  // namespace vitrine::testing
