#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/tree/TreeNodes.h"

namespace vitrine {

// How far the selected row's fill stands out from the rows while the tree
// has no focus (a contrast ratio): as far as a light desktop's button face
// on white.
inline constexpr double kInactiveSelectionContrast = 1.5;

// A read-only tree view over TreeNodes, built for big, deep trees: it keeps
// the rows that are open to view in one flat list, paints only the rows on
// screen, and opens or closes nodes without recursion, so a nest ten
// thousand deep costs no more stack than a flat list.
class TreeView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using NodeId = TreeNodes::NodeId;

  explicit TreeView(QWidget* parent = nullptr);
  ~TreeView() override;

  // The nodes shown. A change made between BeginUpdate and EndUpdate
  // resets the view once, at the end; every node then starts closed and
  // nothing is selected.
  TreeNodes& Items() { return items_; }
  const TreeNodes& Items() const { return items_; }
  // Counts the fillings of the tree: node ids of one filling mean nothing
  // in the next.
  unsigned ItemsGeneration() const { return generation_; }

  NodeId Selected() const { return selected_; }
  // Selects `node` (kNone for none), opens its ancestors and scrolls it into
  // view. Raises Change when the selection moved.
  void SetSelected(NodeId node);

  // The node of the first row on screen, kNone for an empty view.
  NodeId TopNode() const;
  // Puts a view back after its nodes were filled anew: `expanded` open,
  // `selected` selected (kNone for none), `topNode` first on screen when it
  // is open to view, the horizontal scroll at `horizontalPx`. Raises no
  // Change: the selection is the one the user had.
  void RestoreState(const std::vector<NodeId>& expanded, NodeId selected, NodeId topNode, int horizontalPx);

  bool Expanded(NodeId node) const;
  void SetExpanded(NodeId node, bool expanded);
  // Opens or closes every node at every depth.
  void FullExpand();
  void FullCollapse();

  // Horizontal step per level, screen pixels.
  void SetIndent(int indentPx);
  int Indent() const { return indentPx_; }
  int RowHeight() const;

  // Rows open to view, from the top of the list.
  int VisibleRowCount() const { return static_cast<int>(rows_.size()); }
  // The node of a row, kNone outside the list.
  NodeId RowNode(int row) const;
  // The node whose row is at `viewportPos`, kNone when none.
  NodeId NodeAt(QPoint viewportPos) const;
  // The node's caption as its row shows it (ShownText).
  QString ShownCaption(NodeId node) const;
  // The caption area of `node` in viewport pixels; empty when the node is
  // not open to view.
  QRect NodeRect(NodeId node) const;
  // The open/close sign of `node`, in viewport pixels.
  QRect ButtonRect(NodeId node) const;

 signals:
  // The selection moved (by mouse, keyboard, right click or SetSelected).
  void Change(NodeId node);
  // A left click anywhere in the view, after its press was handled.
  void Click();
  void DblClick();
  // After every paint of the rows.
  void Painted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ItemsChanged();
  void RebuildRows();
  void UpdateScrollBars();
  void ScrollIntoView(NodeId node);
  int TextWidth(NodeId node);
  int RowOf(NodeId node) const;
  int VisibleRowsOnScreen() const;
  void SelectRow(int row);
  // Selects the next row whose caption starts with what was typed lately.
  bool TypeAhead(const QString& text);

  TreeNodes items_;
  std::vector<NodeId> rows_;
  std::vector<int> rowOf_;              // per node, -1 when closed away
  std::vector<std::uint8_t> expanded_;  // per node
  std::vector<int> textWidth_;          // per node, -1 until measured
  NodeId selected_ = TreeNodes::kNone;
  int indentPx_ = 19;
  int contentWidthPx_ = 0;
  unsigned generation_ = 0;
  QString typed_;  // the type-ahead text, begun anew after a pause
  QElapsedTimer lastTyped_;
};

}  // namespace vitrine
