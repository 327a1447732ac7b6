#include "inventory/WindowTreeBuilder.h"

#include <memory>
#include <vector>

#include "inventory/HandleText.h"
#include "inventory/MyRecordObj.h"

namespace vitrine {

std::string NodeCaption(HWND handle, const std::string& title, const TreeOptions& options) {
  const std::string handleText = options.Hex ? HandleHex(handle) : HandleDecimal(handle);
  if (title.empty()) return handleText;
  if (options.Handls) return handleText + "  " + title;
  return title;
}

bool IsListed(bool shown, bool titled, bool topLevel, const TreeOptions& options) {
  if (!shown && !options.Visible) return false;
  return titled || (topLevel ? options.Main : options.Chiled);
}

void WindowTreeBuilder::BuildWindowTree(HWND applicationWindow, const TreeOptions& options) {
  options_ = options;
  tree_.BeginUpdate();
  // The view hears of the new tree once, at the end, however the walk ends.
  struct EndUpdate {
    TreeNodes& tree;
    ~EndUpdate() { tree.EndUpdate(); }
  } endUpdate{tree_};

  tree_.Clear();
  TreeNodes::NodeId last = TreeNodes::kNone;
  CurrentTop = windows_.GetWindow(applicationWindow, GW_HWNDFIRST);
  while (CurrentTop != 0) {
    if (const auto node = Visit(CurrentTop, TreeNodes::kNone, true); node != TreeNodes::kNone) last = node;
    FindChiled(CurrentTop, last);
    CurrentTop = windows_.GetWindow(CurrentTop, GW_HWNDNEXT);
  }
}

void WindowTreeBuilder::FindChiled(HWND parent, TreeNodes::NodeId node) {
  // One frame per level being walked: the child it is at, the node children
  // of that level go under, and the level's cursor `last`.
  struct Level {
    HWND child;
    TreeNodes::NodeId parentNode;
    TreeNodes::NodeId last;
  };
  std::vector<Level> stack;
  stack.push_back({windows_.FindWindowExA(parent, 0), node, node});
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
    if (const auto added = Visit(child, level.parentNode, false); added != TreeNodes::kNone) level.last = added;
    // Descend: the grandchildren's level starts with this level's cursor.
    const TreeNodes::NodeId below = level.last;
    stack.push_back({windows_.FindWindowExA(child, 0), below, below});
  }
}

TreeNodes::NodeId WindowTreeBuilder::Visit(HWND window, TreeNodes::NodeId parentNode, bool topLevel) {
  windows_.GetWindowTextA(window, TitleBuffer, kTitleBufferLength);
  const bool titled = !TitleBuffer.empty();
  if (!IsListed(windows_.IsWindowVisible(window), titled, topLevel, options_)) return TreeNodes::kNone;
  auto record = std::make_unique<MyRecordObj>();
  record->Handle = window;
  record->Title = TitleBuffer;
  std::string caption = NodeCaption(window, TitleBuffer, options_);
  return tree_.AddChildObject(parentNode, std::move(caption), std::move(record));
}

}  // namespace vitrine
