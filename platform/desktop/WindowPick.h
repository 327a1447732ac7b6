#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
};

// Whether a window would be listed in the tree: the pick outlines the
// deepest window under the pointer for which this holds (the deepest of all
// when it holds for none).
using ListedRule = std::function<bool(HWND)>;

// What identifies a window's program: WM_CLASS and _NET_WM_PID.
struct WindowIdentity {
  std::string instance;   // first string of WM_CLASS, empty when none
  std::string className;  // second string of WM_CLASS
  std::optional<std::uint32_t> pid;
};

// What the X tools tell of one window, read in one go.
struct WindowDetails {
  HWND window = 0;
  bool exists = false;  // false: the window vanished; nothing else is set
  std::string title;
  WindowIdentity identity;
  std::string command;  // the process's command name when it runs on this machine
  int rootX = 0;        // the outer top-left corner (border included) on the root, root pixels
  int rootY = 0;
  int width = 0;  // inside size, border excluded: the grab's size
  int height = 0;
  int borderWidth = 0;
  int depth = 0;
  std::uint32_t visual = 0;
  std::string visualClass;  // "TrueColor", "DirectColor", ...
  enum class MapState { Unmapped, Unviewable, Viewable } mapState = MapState::Unmapped;
  bool inputOnly = false;
  bool overrideRedirect = false;
  bool managed = false;  // carries WM_STATE: a client of the window manager
  HWND frame = 0;        // the window manager's frame around it (the root's child holding it); 0 when none
  HWND parent = 0;
  int children = 0;
};

}  // namespace vitrine
