#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// An in-memory desktop for the rule tables of the window walk: windows with
// texts, a shown state and a Z order, and nothing else.
class FakeDesktop final : public WindowHierarchy {
 public:
  // Adds a window below its existing siblings in Z order (so the first window
  // added at a level is the topmost). `parent` 0 makes a top-level window.
  // `handle` 0 picks the next free handle. `text` is raw bytes.
  HWND Add(HWND parent, std::string text, bool mapped = true, HWND handle = 0);

  // Removes the window and everything below it.
  void Destroy(HWND window);

  HWND GetWindow(HWND window, unsigned command) override;
  HWND FindWindowExA(HWND parent, HWND childAfter) override;
  int GetWindowTextA(HWND window, std::string& text, int maxCount) override;
  bool IsWindowVisible(HWND window) override;

 private:
  struct Window {
    HWND parent = 0;
    std::size_t index = 0;  // in the parent's children
    std::string text;
    bool viewable = false;  // mapped and every ancestor mapped
    std::vector<HWND> children;
  };

  const Window* Find(HWND window) const;

  std::unordered_map<HWND, Window> windows_;
  std::vector<HWND> topLevel_;
  HWND nextHandle_ = 0x400000;
};

}  // namespace vitrine
