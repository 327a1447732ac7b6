#pragma once

// A clipboard manager that follows the ICCCM and the desktops' clipboard
// manager convention, and nothing else: it owns CLIPBOARD_MANAGER; when the
// clipboard's owner asks it to SAVE_TARGETS, it reads the owner's TARGETS,
// converts every one of them at once with MULTIPLE, takes the clipboard
// and tells the owner it is done; from then on it serves what it saved.
// It reads nothing before it is asked, so what it serves is what the owner
// handed over.

#include <xcb/xcb.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vitrine::testing {

class ClipboardManager {
 public:
  // Owns CLIPBOARD_MANAGER once made; serves from a thread of its own.
  ClipboardManager();
  ClipboardManager(const ClipboardManager&) = delete;
  ClipboardManager& operator=(const ClipboardManager&) = delete;
  ~ClipboardManager();

  xcb_window_t Window() const { return window_; }
  // The targets saved at the last hand-over, by name, in the owner's order.
  std::vector<std::string> Saved();
  // Why the last hand-over failed, empty when none did.
  std::string Failure();

 private:
  struct Content {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 8;
    std::vector<std::uint8_t> bytes;
  };

  xcb_atom_t Atom(const char* name);
  std::string Name(xcb_atom_t atom);
  void Serve();
  // The whole hand-over for one SAVE_TARGETS request; the failure, or empty.
  std::string Save(const xcb_selection_request_event_t& request);
  // Converts CLIPBOARD to `target` into `property` of our window and waits
  // for the owner's answer; false when it refused.
  bool Convert(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time);
  bool Read(xcb_atom_t property, Content& content);
  void Answer(const xcb_selection_request_event_t& request);

  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, manager_ = 0, saveTargets_ = 0, targets_ = 0, multiple_ = 0, timestamp_ = 0, atomPair_ = 0,
             incr_ = 0, stop_ = 0;
  std::thread server_;
  std::mutex mutex_;  // guards what follows
  std::vector<xcb_atom_t> order_;
  std::map<xcb_atom_t, Content> saved_;
  std::string failure_;
};

}  // namespace vitrine::testing
