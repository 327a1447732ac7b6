#pragma once

#include <string>

#include "platform/desktop/WindowHierarchy.h"
#include "platform/tree/TreeNodes.h"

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

// The caption of a node for a window with this handle and text.
std::string NodeCaption(HWND handle, const std::string& title, const TreeOptions& options);

// Whether a window gets a node.
bool IsListed(bool shown, bool titled, bool topLevel, const TreeOptions& options);

// Walks the desktop's window hierarchy into `tree`, replacing its content:
// listed top-level windows as root nodes, listed children below the node of
// their nearest listed predecessor, each node carrying a MyRecordObj.
class WindowTreeBuilder {
 public:
  WindowTreeBuilder(WindowHierarchy& windows, TreeNodes& tree) : windows_(windows), tree_(tree) {}

  // `applicationWindow` is the program's own top-level window (0 for none);
  // it names the screen whose windows are walked.
  void BuildWindowTree(HWND applicationWindow, const TreeOptions& options);

  // The top-level window the walk is at; 0 after a walk.
  HWND CurrentTop = 0;

 private:
  // Lists the descendants of `parent` below `node`, level by level, with an
  // explicit stack so that any depth of nesting works.
  void FindChiled(HWND parent, TreeNodes::NodeId node);
  // Reads the window's text into TitleBuffer and adds its node when it is
  // listed. Returns the new node, or kNone.
  TreeNodes::NodeId Visit(HWND window, TreeNodes::NodeId parentNode, bool topLevel);

  WindowHierarchy& windows_;
  TreeNodes& tree_;
  TreeOptions options_;
  std::string TitleBuffer;
};

}  // namespace vitrine
