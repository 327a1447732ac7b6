#include "inventory/WindowTreeBuilder.h"

#include <vector>

#include "inventory/HandleText.h"

namespace vitrine {

std::string NodeCaption(HWND handle, const std::string& title, const TreeOptions& options,
                        const std::string& handleName) {
  std::string handleText = !handleName.empty() ? handleName : options.Hex ? HandleHex(handle) : HandleDecimal(handle);
  if (title.empty()) return handleText;
  if (options.Handls) return handleText.append("  ").append(title);
  return title;
}

bool IsListed(bool shown, bool titled, bool topLevel, const TreeOptions& options) {
  if (!shown && !options.Visible) return false;
  return titled || (topLevel ? options.Main : options.Chiled);
}

WindowTree WindowTreeBuilder::BuildWindowTree(HWND applicationWindow, const TreeOptions& options) {
  options_ = options;
  tree_ = WindowTree(identities_);
  tree_.Reserve(windows_.WindowCountHint());
  WindowTree::Row last = WindowTree::kNoRow;
  CurrentTop = windows_.GetWindow(applicationWindow, GW_HWNDFIRST);
  while (CurrentTop != 0) {
    if (const auto row = Visit(CurrentTop, WindowTree::kNoRow, true); row != WindowTree::kNoRow) last = row;
    FindChiled(CurrentTop, last);
    CurrentTop = windows_.GetWindow(CurrentTop, GW_HWNDNEXT);
  }
  return std::move(tree_);
}

void WindowTreeBuilder::FindChiled(HWND parent, WindowTree::Row row) {
  // One frame per level being walked: the child it is at, the row children
  // of that level go under, and the level's cursor `last`.
  struct Level {
    HWND child;
    WindowTree::Row parentRow;
    WindowTree::Row last;
  };
  std::vector<Level> stack;
  stack.push_back({windows_.FindWindowExA(parent, 0), row, row});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.child == 0) {
      stack.pop_back();
      if (!stack.empty()) {
        Level& up = stack.back();
        up.child = windows_.GetWindow(up.child, GW_HWNDNEXT);
      }
      continue;
    }
    const HWND child = level.child;
    if (const auto added = Visit(child, level.parentRow, false); added != WindowTree::kNoRow) level.last = added;
    // Descend: the grandchildren's level starts with this level's cursor.
    const WindowTree::Row below = level.last;
    stack.push_back({windows_.FindWindowExA(child, 0), below, below});
  }
}

WindowTree::Row WindowTreeBuilder::Visit(HWND window, WindowTree::Row parentRow, bool topLevel) {
  windows_.GetWindowTextA(window, TitleBuffer, kTitleBufferLength);
  const bool titled = !TitleBuffer.empty();
  const bool shown = windows_.IsWindowVisible(window);
  if (!IsListed(shown, titled, topLevel, options_)) return WindowTree::kNoRow;
  WindowRow row;
  row.handle = window;
  row.parent = parentRow;
  row.title = TitleBuffer;
  row.name = windows_.HandleName(window);
  row.caption = NodeCaption(window, TitleBuffer, options_, row.name);
  row.shown = shown;
  return tree_.Append(std::move(row));
}

}  // namespace vitrine
