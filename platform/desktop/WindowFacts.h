#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/WindowHandle.h"

namespace vitrine {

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
