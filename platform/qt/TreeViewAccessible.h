#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <unordered_map>

#include "platform/qt/TreeView.h"

namespace vitrine {

// What assistive technology (a screen reader, through AT-SPI) sees of the
// tree view: a tree whose children are the rows open to view, each with
// its caption as shown, its selection and its expanded state, and actions
// to select it and to open or close it. The tree view calls the Notify
// functions below, which tell the technology what changed.
class TreeViewAccessible final : public QAccessibleWidget {
 public:
  explicit TreeViewAccessible(TreeView* view);
  ~TreeViewAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  // Screen coordinates (logical pixels).
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;
  QAccessible::State state() const override;

  // The row's interface of `node`, made on first use; null when the node
  // has no row open to view.
  QAccessibleInterface* Row(TreeView::NodeId node) const;

 private:
  TreeView* View() const { return static_cast<TreeView*>(widget()); }
  // Drops the row interfaces of an earlier filling of the tree.
  void ForgetOldRows() const;

  // Per node of the current filling, the registered row interface.
  mutable std::unordered_map<TreeView::NodeId, QAccessible::Id> rows_;
  mutable unsigned generation_ = 0;
};

// The tree view's changes as assistive technology needs to hear of them.
void NotifyAccessibleSelection(TreeView& view, TreeView::NodeId node);
void NotifyAccessibleExpanded(TreeView& view, TreeView::NodeId node);
void NotifyAccessibleRowsChanged(TreeView& view);

}  // namespace vitrine
