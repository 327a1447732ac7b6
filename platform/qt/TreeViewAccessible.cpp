#include "platform/qt/TreeViewAccessible.h"

#include <QAccessibleActionInterface>
#include <QWindow>

namespace vitrine {

namespace {

// One row of the tree view: the node it shows, for one filling of the tree.
class TreeRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TreeRowAccessible(TreeView* view, TreeView::NodeId node)
      : view_(view), node_(node), generation_(view->ItemsGeneration()) {}

  bool isValid() const override { return Live() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const TreeView* view = view_.data();
    return view != nullptr ? view->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    const TreeView* view = Live();
    return t == QAccessible::Name && view != nullptr ? view->ShownCaption(node_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const TreeView* view = Live();
    if (view == nullptr) return {};
    const QRect rect = view->NodeRect(node_);
    return rect.isEmpty() ? QRect() : QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  QAccessible::Role role() const override { return QAccessible::TreeItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    const TreeView* view = Live();
    if (view == nullptr) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = view->Selected() == node_;
    state.focused = state.selected && view->hasFocus();
    if (view->Items().FirstChild(node_) != TreeNodes::kNone) {
      state.expandable = true;
      state.expanded = view->Expanded(node_);
      state.collapsed = !state.expanded;
    }
    const QRect rect = view->NodeRect(node_);
    state.invisible = rect.isEmpty();
    state.offscreen = rect.isEmpty() || !view->viewport()->rect().intersects(rect);
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // Selecting the row is what the keyboard does; a row with children also
  // opens and closes.
  QStringList actionNames() const override {
    QStringList names{setFocusAction()};
    const TreeView* view = Live();
    if (view != nullptr && view->Items().FirstChild(node_) != TreeNodes::kNone) names << toggleAction();
    return names;
  }
  void doAction(const QString& name) override {
    TreeView* view = Live();
    if (view == nullptr) return;
    if (name == setFocusAction()) {
      view->setFocus(Qt::OtherFocusReason);
      view->SetSelected(node_);
    } else if (name == toggleAction()) {
      view->SetExpanded(node_, !view->Expanded(node_));
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The view while this row's node is still the one it showed, else null.
  TreeView* Live() const {
    TreeView* view = view_.data();
    if (view == nullptr || view->ItemsGeneration() != generation_ || !view->Items().Valid(node_)) return nullptr;
    return view;
  }

  QPointer<TreeView> view_;
  TreeView::NodeId node_;
  unsigned generation_;
};

bool Active() { return QAccessible::isActive(); }

}  // namespace

TreeViewAccessible::TreeViewAccessible(TreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

TreeViewAccessible::~TreeViewAccessible() {
  for (const auto& [node, id] : rows_) QAccessible::deleteAccessibleInterface(id);
}

void TreeViewAccessible::ForgetOldRows() const {
  if (generation_ == View()->ItemsGeneration()) return;
  for (const auto& [node, id] : rows_) QAccessible::deleteAccessibleInterface(id);
  rows_.clear();
  generation_ = View()->ItemsGeneration();
}

QAccessibleInterface* TreeViewAccessible::Row(TreeView::NodeId node) const {
  ForgetOldRows();
  const TreeView& view = *View();
  if (!view.Items().Valid(node) || view.NodeRect(node).isEmpty()) return nullptr;
  if (const auto found = rows_.find(node); found != rows_.end()) return QAccessible::accessibleInterface(found->second);
  auto* row = new TreeRowAccessible(View(), node);
  rows_.emplace(node, QAccessible::registerAccessibleInterface(row));
  return row;
}

int TreeViewAccessible::childCount() const { return View()->VisibleRowCount(); }

QAccessibleInterface* TreeViewAccessible::child(int index) const { return Row(View()->RowNode(index)); }

int TreeViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (int row = 0; row < View()->VisibleRowCount(); ++row) {
    const auto found = rows_.find(View()->RowNode(row));
    if (found != rows_.end() && QAccessible::accessibleInterface(found->second) == child) return row;
  }
  return -1;
}

QAccessibleInterface* TreeViewAccessible::childAt(int x, int y) const {
  const TreeView& view = *View();
  const QPoint local = view.viewport()->mapFromGlobal(QPoint(x, y));
  if (!view.viewport()->rect().contains(local)) return nullptr;
  return Row(view.NodeAt(local));
}

QAccessibleInterface* TreeViewAccessible::focusChild() const {
  return View()->hasFocus() ? Row(View()->Selected()) : nullptr;
}

QAccessible::State TreeViewAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.focusable = true;
  return state;
}

namespace {

// The index of `node`'s row among the tree's accessible children, or -1.
int ChildIndex(TreeView& view, TreeView::NodeId node) {
  for (int row = 0; row < view.VisibleRowCount(); ++row) {
    if (view.RowNode(row) == node) return row;
  }
  return -1;
}

}  // namespace

void NotifyAccessibleSelection(TreeView& view, TreeView::NodeId node) {
  if (!Active()) return;
  const int index = ChildIndex(view, node);
  if (index < 0) return;
  QAccessibleEvent selection(&view, QAccessible::Selection);
  selection.setChild(index);
  QAccessible::updateAccessibility(&selection);
  if (view.hasFocus()) {
    QAccessibleEvent focus(&view, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
  }
}

void NotifyAccessibleExpanded(TreeView& view, TreeView::NodeId node) {
  if (!Active()) return;
  NotifyAccessibleRowsChanged(view);
  const int index = ChildIndex(view, node);
  if (index < 0) return;
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  QAccessibleStateChangeEvent event(&view, changed);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleRowsChanged(TreeView& view) {
  if (!Active()) return;
  QAccessibleEvent event(&view, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vitrine
