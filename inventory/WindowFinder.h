#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inventory/WindowTree.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowFacts.h"
#include "platform/desktop/WindowPick.h"

namespace vitrine {

// What a pick comes to in the tree.
struct PickChoice {
  HWND handle = 0;                           // the window picked, 0 for none
  WindowTree::Row row = WindowTree::kNoRow;  // its row; kNoRow when the tree does not list it
};

// The deepest window of the pick that the tree lists, or with Shift the
// top-level window; the deepest (or the top-level) window, unlisted, when
// the tree lists none of them.
PickChoice ChoosePicked(const WindowTree& tree, const PickedWindow& picked);

// A handle written as the program writes it or as X tools do: decimal,
// "$" and hexadecimal, or "0x" and hexadecimal. None for anything else or a
// number beyond 32 bits.
std::optional<HWND> ParseHandle(const std::string& text);

// What the find box looks for: the text anywhere in a window's title or
// WM_CLASS (instance or class), ignoring case; or the window whose handle or
// process id it names.
class WindowQuery {
 public:
  // `fold` turns a UTF-8 text into the form in which case no longer counts
  // (the same for the query, titles and classes).
  using Fold = std::function<std::string(const std::string&)>;
  WindowQuery(const std::string& text, Fold fold);

  bool Empty() const { return folded_.empty(); }
  bool Matches(HWND handle, const std::string& title, const WindowIdentity* identity) const;

 private:
  Fold fold_;
  std::string folded_;
  std::optional<HWND> handle_;
  std::optional<std::uint32_t> pid_;
};

// The rows that match, in tree order, by the tree's identities of their
// windows.
std::vector<WindowTree::Row> MatchingRows(const WindowTree& tree, const WindowQuery& query);

// The match after `current` in tree order (before it when `forward` is
// false), round the end to the start; the first (or last) match when
// `current` is none. kNoRow when nothing matches.
WindowTree::Row NextMatch(const WindowTree& tree, const std::vector<WindowTree::Row>& matches, WindowTree::Row current,
                          bool forward);

}  // namespace vitrine
