#pragma once

#include <string>

#include "inventory/WindowTree.h"
#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// The five tree options, as their check boxes stand.
struct TreeOptions {
  bool Visible = false;  // "Show Not Visible": hidden windows are listed too
  bool Handls = false;   // "ShowHandls": titled captions start with the handle
  bool Hex = false;      // "Handle As Hex": handles in captions in hexadecimal
  bool Main = false;     // "Main": untitled top-level windows are listed
  bool Chiled = false;   // "Child": untitled child windows are listed
};

// A window text is read with room for 254 characters and the terminator.
constexpr int kTitleBufferLength = 255;

// The caption of a node for a window with this handle and text. A desktop's
// own name for the handle (`handleName` not empty) stands in place of its
// number.
std::string NodeCaption(HWND handle, const std::string& title, const TreeOptions& options,
                        const std::string& handleName = {});

// Whether a window gets a node.
bool IsListed(bool shown, bool titled, bool topLevel, const TreeOptions& options);

// Walks the desktop's window hierarchy into a WindowTree: listed top-level
// windows as root rows, listed children below the row of their nearest
// listed predecessor.
class WindowTreeBuilder {
 public:
  // `identities` reads the windows' identities for the trees made, when
  // first asked for (none: they stay empty).
  explicit WindowTreeBuilder(WindowHierarchy& windows, WindowTree::IdentityReader identities = {})
      : windows_(windows), identities_(std::move(identities)) {}

  // `applicationWindow` is the program's own top-level window (0 for none);
  // it names the screen whose windows are walked.
  WindowTree BuildWindowTree(HWND applicationWindow, const TreeOptions& options);

  // The top-level window the walk is at; 0 after a walk.
  HWND CurrentTop = 0;

 private:
  // Lists the descendants of `parent` below `row`, level by level, with an
  // explicit stack so that any depth of nesting works.
  void FindChiled(HWND parent, WindowTree::Row row);
  // Reads the window's text into TitleBuffer and adds its row when it is
  // listed. Returns the new row, or kNoRow.
  WindowTree::Row Visit(HWND window, WindowTree::Row parentRow, bool topLevel);

  WindowHierarchy& windows_;
  WindowTree::IdentityReader identities_;
  WindowTree tree_;  // the tree being walked
  TreeOptions options_;
  std::string TitleBuffer;
};

}  // namespace vitrine
