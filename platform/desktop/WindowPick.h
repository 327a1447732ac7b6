#pragma once

#include <functional>
#include <vector>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// What a pick on the screen found under the pointer.
struct PickedWindow {
  // From the top-level window (for a framed window the client inside its
  // frame, whatever part of the frame was clicked) down to the deepest
  // window under the pointer, each the parent of the next. Empty when the
  // pointer was over the root alone.
  std::vector<HWND> chain;
  // Shift was held: the top-level window is wanted, not the deepest one.
  bool topLevel = false;
};

// How a pick ended.
enum class PickOutcome {
  Picked,
  Cancelled,
  Failed,       // the pointer could not be taken (another program holds it) or the server went away
  Unavailable,  // this desktop offers no pick
};

// A pick's end, with the window picked when it was one.
struct PickResult {
  PickOutcome outcome = PickOutcome::Cancelled;
  PickedWindow picked;  // set for Picked only
};

// An interactive pick in progress: the pointer is a crosshair over the whole
// screen, the window it is over is outlined, a left click picks, Escape or a
// right click cancels. The pointer and keyboard are held by the pick while
// it runs and let go on every way out, destruction included.
class WindowPick {
 public:
  enum class State {
    Running,
    Picked,
    Cancelled,
    Failed,  // the pointer could not be taken (another program holds it) or the server went away
  };

  virtual ~WindowPick() = default;

  // The descriptor to wait on for readability between calls of Process; -1
  // when the pick is over.
  virtual int Descriptor() const = 0;
  // Handles what the server has sent since the last call, without waiting.
  virtual State Process() = 0;
  virtual State Current() const = 0;
  // Set once the state is Picked.
  virtual const PickedWindow& Result() const = 0;
  // The window the outline stands around now; 0 for none.
  virtual HWND Outlined() const = 0;
  // Ends a running pick as Cancelled.
  virtual void Cancel() = 0;

  // How the pick ended (Cancelled while it still runs), with the window
  // picked.
  PickResult Outcome() const;
};

// Whether a window would be listed in the tree: the pick outlines the
// deepest window under the pointer for which this holds (the deepest of all
// when it holds for none).
using ListedRule = std::function<bool(HWND)>;

}  // namespace vitrine
