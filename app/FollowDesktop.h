#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "inventory/WindowTreeBuilder.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/Desktop.h"

class QSocketNotifier;
class QTimer;

namespace vitrine {

class TreeView;

// Keeps the tree current while the desktop changes: it listens to the
// desktop and, after each burst of changes, walks the desktop as heard
// (no round trip to the server) into the tree by the tree options, keeping
// the open nodes, the scroll position and the selection where their
// windows still are. At every moment the desktop is still, the tree is
// what a rebuild would make of it.
class FollowDesktop final : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    Desktop& desktop;
    TreeView& tree;
    std::function<HWND()> applicationWindow;
    std::function<TreeOptions()> options;
    // The selected window is no longer listed: the handle labels are
    // cleared, as a rebuild clears them.
    std::function<void()> selectionGone;
    // A walk into the tree is over (CurrentTop is its cursor).
    std::function<void(HWND currentTop)> walked;
    // While this holds, walks wait (a pick's outline is on the screen,
    // and it must never be listed).
    std::function<bool()> held;
  };

  // Starts listening; stops when destroyed.
  explicit FollowDesktop(Parts parts, QObject* parent = nullptr);
  ~FollowDesktop() override;

  bool Listening() const { return watch_ != nullptr; }
  // Walks the desktop into the tree now, keeping the view's state.
  void Update();
  // Makes the walk that waited while held, if one did.
  void Release();
  // The walks made so far.
  unsigned Updates() const { return updates_; }

 private:
  void Heard();

  Parts parts_;
  std::unique_ptr<DesktopWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
  // Gathers a burst of changes into one walk.
  QTimer* pending_ = nullptr;
  unsigned updates_ = 0;
  bool waiting_ = false;
};

}  // namespace vitrine
