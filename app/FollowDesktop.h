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
// (read again from the server only where a change touched it) into the
// tree by the tree options, keeping the open nodes, the scroll position and
// the selection where their windows still are. Once the desktop is still
// and the events are taken, the tree is what a rebuild would make of it.
class FollowDesktop final : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    Desktop& desktop;
    TreeView& tree;
    // The tree the view shows (its node ids are the tree's rows), and the
    // showing of a new one in its place.
    std::function<const WindowTree&()> shown;
    std::function<void(WindowTree)> show;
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
  // The whole desktop read from the server again, for a rebuild while
  // following (Refresh): later walks start from it too. Valid until the
  // next event is taken.
  std::unique_ptr<WindowHierarchy> ReadDesktop();
  // Nothing heard is waiting to be read or walked into the tree.
  bool Settled() const;
  // The walks made so far.
  unsigned Updates() const { return updates_; }

 private:
  void Heard();

  Parts parts_;
  std::unique_ptr<DesktopWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
  // Gathers a burst of changes into one walk.
  QTimer* pending_ = nullptr;
  // Takes what the watch still owes at the next turn of the event loop, so
  // that a long burst never holds the window.
  QTimer* owed_ = nullptr;
  unsigned updates_ = 0;
  bool waiting_ = false;
};

}  // namespace vitrine
