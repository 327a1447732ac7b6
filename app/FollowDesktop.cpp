#include "app/FollowDesktop.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "inventory/TreeViewState.h"
#include "platform/qt/Connect.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/TreeView.h"

namespace vitrine {
namespace {

// A burst of changes (a program opening its windows) ends within this; the
// tree shows it well within the tenth of a second a person notices.
constexpr int kBurstMs = 15;
// On a desktop whose walk takes long, walks under a long burst take at most
// about a fifth of the time, so the window still answers.
constexpr int kRestPerWalk = 4;

}  // namespace

FollowDesktop::FollowDesktop(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      watch_(parts_.desktop.Watcher().WatchDesktop(parts_.applicationWindow())) {
  pending_ = new QTimer(this);
  pending_->setSingleShot(true);
  pending_->setInterval(kBurstMs);
  Connect(pending_, &QTimer::timeout, this, [this] { Update(); });
  owed_ = new QTimer(this);
  owed_->setSingleShot(true);
  owed_->setInterval(0);
  Connect(owed_, &QTimer::timeout, this, [this] { Heard(); });
  if (watch_ && watch_->Descriptor() >= 0) {
    notifier_ = new QSocketNotifier(watch_->Descriptor(), QSocketNotifier::Read, this);
    Connect(notifier_, &QSocketNotifier::activated, this, [this] { Heard(); });
  }
  // What changed between the last rebuild and the first event.
  Update();
}

FollowDesktop::~FollowDesktop() = default;

void FollowDesktop::Heard() {
  if (watch_->Drain() && !pending_->isActive()) pending_->start();
  if (watch_->Pending()) owed_->start();
  if (watch_->Descriptor() < 0 && notifier_ != nullptr) notifier_->setEnabled(false);
}

std::unique_ptr<WindowHierarchy> FollowDesktop::ReadDesktop() {
  std::unique_ptr<WindowHierarchy> windows;
  if (watch_) {
    watch_->Reread();
    windows = watch_->Heard();
  }
  return windows ? std::move(windows) : parts_.desktop.Windows().CaptureHierarchy(parts_.applicationWindow());
}

bool FollowDesktop::Settled() const {
  return !waiting_ && !pending_->isActive() && !owed_->isActive() && !(watch_ && watch_->Pending());
}

void FollowDesktop::Release() {
  if (waiting_) Update();
}

void FollowDesktop::Update() {
  waiting_ = parts_.held && parts_.held();
  if (waiting_) return;
  // What a walk would lose: the open rows, the first row, the selection.
  TreeView& view = parts_.tree;
  const WindowTree& before = parts_.shown();
  TreeViewState state;
  for (WindowTree::Row row = 0; before.Valid(row); ++row) {
    if (view.Expanded(row)) state.expanded.push_back(row);
  }
  state.selected = view.Selected();
  state.top = view.TopNode();
  const int horizontal = view.horizontalScrollBar()->value();

  const HWND own = parts_.applicationWindow();
  // The desktop as heard costs no round trip; a watch that lost track has
  // the walk ask the server.
  std::unique_ptr<WindowHierarchy> windows = watch_ ? watch_->Heard() : nullptr;
  if (!windows) windows = parts_.desktop.Windows().CaptureHierarchy(own);
  QElapsedTimer walk;
  walk.start();
  WindowTreeBuilder builder(*windows, [&desktop = parts_.desktop](const std::vector<HWND>& listed) {
    return desktop.Windows().ReadIdentities(listed);
  });
  WindowTree after = builder.BuildWindowTree(own, parts_.options());
  const TreeViewState kept = CarryViewState(before, state, after);
  const bool selectionGone = before.Valid(state.selected) && kept.selected == WindowTree::kNoRow;
  // `before` is gone from here on.
  parts_.show(std::move(after));
  ++updates_;
  pending_->setInterval(std::max<int>(kBurstMs, static_cast<int>(walk.elapsed()) * kRestPerWalk));

  view.RestoreState(kept.expanded, kept.selected, kept.top, horizontal);
  if (selectionGone && parts_.selectionGone) parts_.selectionGone();
  if (parts_.walked) parts_.walked(builder.CurrentTop);
}

}  // namespace vitrine
