#include "platform/qt/TreeView.h"

#include "platform/qt/Contrast.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <string>

#include "platform/qt/AccessibleFactory.h"
#include "platform/qt/ShownText.h"
#include "platform/qt/TreeViewAccessible.h"

namespace vitrine {

namespace {
constexpr int kTextMarginPx = 2;
constexpr int kButtonHalfPx = 4;  // the open/close sign is 9 pixels square
// Keys typed closer together than this add to one type-ahead text.
constexpr qint64 kTypeAheadPauseMs = 1000;

QString CaptionText(const std::string& caption) { return ShownText(caption); }
}  // namespace

TreeView::TreeView(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallAccessibleFactory();
  items_.OnChanged = [this] { ItemsChanged(); };
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setFocusProxy(this);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  horizontalScrollBar()->setSingleStep(20);
}

TreeView::~TreeView() {
  // The rows go before the nodes; a last change must not reach them.
  items_.OnChanged = nullptr;
}

int TreeView::RowHeight() const { return fontMetrics().height() + 3; }

void TreeView::SetIndent(int indentPx) {
  indentPx_ = std::max(kButtonHalfPx * 2 + 3, indentPx);
  RebuildRows();
}

TreeView::NodeId TreeView::RowNode(int row) const {
  return row >= 0 && row < VisibleRowCount() ? rows_[static_cast<std::size_t>(row)] : TreeNodes::kNone;
}

int TreeView::RowOf(NodeId node) const { return items_.Valid(node) ? rowOf_[static_cast<std::size_t>(node)] : -1; }

int TreeView::VisibleRowsOnScreen() const { return std::max(1, viewport()->height() / RowHeight()); }

bool TreeView::Expanded(NodeId node) const {
  return items_.Valid(node) && expanded_[static_cast<std::size_t>(node)] != 0;
}

void TreeView::SetExpanded(NodeId node, bool expanded) {
  if (!items_.Valid(node) || Expanded(node) == expanded) return;
  expanded_[static_cast<std::size_t>(node)] = expanded ? 1 : 0;
  // Closing a node whose descendant is selected moves the selection to it,
  // as the desktop's own tree views do.
  if (!expanded && items_.Valid(selected_)) {
    for (NodeId up = items_.Parent(selected_); up != TreeNodes::kNone; up = items_.Parent(up)) {
      if (up == node) {
        RebuildRows();
        NotifyAccessibleExpanded(*this, node);
        SetSelected(node);
        return;
      }
    }
  }
  RebuildRows();
  NotifyAccessibleExpanded(*this, node);
}

TreeView::NodeId TreeView::TopNode() const { return RowNode(verticalScrollBar()->value()); }

void TreeView::RestoreState(const std::vector<NodeId>& expanded, NodeId selected, NodeId topNode, int horizontalPx) {
  for (const NodeId node : expanded) {
    if (items_.Valid(node)) expanded_[static_cast<std::size_t>(node)] = 1;
  }
  // The selection stays in view, wherever its window went.
  if (items_.Valid(selected)) {
    for (NodeId up = items_.Parent(selected); up != TreeNodes::kNone; up = items_.Parent(up)) {
      expanded_[static_cast<std::size_t>(up)] = 1;
    }
  }
  RebuildRows();
  selected_ = items_.Valid(selected) ? selected : TreeNodes::kNone;
  if (RowOf(topNode) >= 0) verticalScrollBar()->setValue(RowOf(topNode));
  horizontalScrollBar()->setValue(horizontalPx);
  NotifyAccessibleRowsChanged(*this);
  if (selected_ != TreeNodes::kNone) NotifyAccessibleSelection(*this, selected_);
  viewport()->update();
}

void TreeView::FullExpand() {
  std::fill(expanded_.begin(), expanded_.end(), std::uint8_t{1});
  RebuildRows();
  NotifyAccessibleRowsChanged(*this);
  if (items_.Valid(selected_)) ScrollIntoView(selected_);
}

void TreeView::FullCollapse() {
  std::fill(expanded_.begin(), expanded_.end(), std::uint8_t{0});
  RebuildRows();
  NotifyAccessibleRowsChanged(*this);
  if (items_.Valid(selected_) && items_.Parent(selected_) != TreeNodes::kNone) {
    NodeId root = selected_;
    while (items_.Parent(root) != TreeNodes::kNone) root = items_.Parent(root);
    SetSelected(root);
  }
}

void TreeView::ItemsChanged() {
  const auto count = items_.Count();
  expanded_.assign(count, 0);
  textWidth_.assign(count, -1);
  selected_ = TreeNodes::kNone;
  ++generation_;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  RebuildRows();
  NotifyAccessibleRowsChanged(*this);
}

void TreeView::RebuildRows() {
  rows_.clear();
  rowOf_.assign(items_.Count(), -1);
  // Pre-order walk over the open nodes: down into an open node's first
  // child, else on to the next sibling of the nearest node that has one.
  NodeId node = items_.FirstRoot();
  while (node != TreeNodes::kNone) {
    rowOf_[static_cast<std::size_t>(node)] = static_cast<int>(rows_.size());
    rows_.push_back(node);
    if (expanded_[static_cast<std::size_t>(node)] != 0 && items_.FirstChild(node) != TreeNodes::kNone) {
      node = items_.FirstChild(node);
      continue;
    }
    while (node != TreeNodes::kNone && items_.NextSibling(node) == TreeNodes::kNone) node = items_.Parent(node);
    if (node != TreeNodes::kNone) node = items_.NextSibling(node);
  }

  // Widest row: measuring every caption of a big tree costs more than the
  // walk that made it, so rows are measured widest-bound first and the
  // search stops once no bound can beat the widest measured.
  const QFontMetrics metrics(font());
  const int charBoundPx =
      std::max({metrics.horizontalAdvance(QLatin1Char('W')), metrics.horizontalAdvance(QLatin1Char('M')),
                metrics.horizontalAdvance(QLatin1Char('@'))});
  std::vector<std::pair<int, NodeId>> bounds;
  bounds.reserve(rows_.size());
  for (NodeId row : rows_) {
    const int offset = (items_.Level(row) + 1) * indentPx_ + 2 * kTextMarginPx;
    bounds.emplace_back(offset + static_cast<int>(items_.Caption(row).size()) * charBoundPx, row);
  }
  std::sort(bounds.begin(), bounds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  int widest = 0;
  for (const auto& [bound, row] : bounds) {
    if (bound <= widest) break;
    widest = std::max(widest, (items_.Level(row) + 1) * indentPx_ + 2 * kTextMarginPx + TextWidth(row));
  }
  contentWidthPx_ = widest + kTextMarginPx;
  UpdateScrollBars();
  viewport()->update();
}

int TreeView::TextWidth(NodeId node) {
  int& width = textWidth_[static_cast<std::size_t>(node)];
  if (width < 0) width = fontMetrics().horizontalAdvance(CaptionText(items_.Caption(node)));
  return width;
}

void TreeView::UpdateScrollBars() {
  const int onScreen = VisibleRowsOnScreen();
  verticalScrollBar()->setPageStep(onScreen);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setRange(0, std::max(0, VisibleRowCount() - onScreen));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, contentWidthPx_ - viewport()->width()));
}

void TreeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TreeView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    std::fill(textWidth_.begin(), textWidth_.end(), -1);
    RebuildRows();
  }
  QAbstractScrollArea::changeEvent(event);
}

void TreeView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TreeView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  typed_.clear();
  viewport()->update();
}

QString TreeView::ShownCaption(NodeId node) const {
  return items_.Valid(node) ? CaptionText(items_.Caption(node)) : QString();
}

QRect TreeView::NodeRect(NodeId node) const {
  const int row = RowOf(node);
  if (row < 0) return {};
  const int y = (row - verticalScrollBar()->value()) * RowHeight();
  const int x = (items_.Level(node) + 1) * indentPx_ - horizontalScrollBar()->value();
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(CaptionText(items_.Caption(node))) + 2 * kTextMarginPx;
  return {x, y, width, RowHeight()};
}

QRect TreeView::ButtonRect(NodeId node) const {
  const int row = RowOf(node);
  if (row < 0) return {};
  const int cx = items_.Level(node) * indentPx_ + indentPx_ / 2 - horizontalScrollBar()->value();
  const int cy = (row - verticalScrollBar()->value()) * RowHeight() + RowHeight() / 2;
  return {cx - kButtonHalfPx, cy - kButtonHalfPx, 2 * kButtonHalfPx + 1, 2 * kButtonHalfPx + 1};
}

TreeView::NodeId TreeView::NodeAt(QPoint viewportPos) const {
  if (viewportPos.y() < 0) return TreeNodes::kNone;
  return RowNode(verticalScrollBar()->value() + viewportPos.y() / RowHeight());
}

void TreeView::ScrollIntoView(NodeId node) {
  const int row = RowOf(node);
  if (row < 0) return;
  QScrollBar* vertical = verticalScrollBar();
  const int onScreen = VisibleRowsOnScreen();
  if (row < vertical->value()) {
    vertical->setValue(row);
  } else if (row >= vertical->value() + onScreen) {
    vertical->setValue(row - onScreen + 1);
  }
  // Keep the caption's start on screen, with its level's sign if there is room.
  QScrollBar* horizontal = horizontalScrollBar();
  const int textX = (items_.Level(node) + 1) * indentPx_;
  if (textX < horizontal->value() + indentPx_ || textX > horizontal->value() + viewport()->width() - indentPx_) {
    horizontal->setValue(std::max(0, textX - 2 * indentPx_));
  }
}

void TreeView::SetSelected(NodeId node) {
  if (!items_.Valid(node)) node = TreeNodes::kNone;
  if (node != TreeNodes::kNone && RowOf(node) < 0) {
    for (NodeId up = items_.Parent(node); up != TreeNodes::kNone; up = items_.Parent(up)) {
      expanded_[static_cast<std::size_t>(up)] = 1;
    }
    RebuildRows();
  }
  const bool moved = node != selected_;
  selected_ = node;
  if (node != TreeNodes::kNone) ScrollIntoView(node);
  viewport()->update();
  if (moved) {
    NotifyAccessibleSelection(*this, node);
    emit Change(node);
  }
}

void TreeView::SelectRow(int row) {
  if (rows_.empty()) return;
  SetSelected(rows_[static_cast<std::size_t>(std::clamp(row, 0, VisibleRowCount() - 1))]);
}

void TreeView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  p.fillRect(event->rect(), pal.color(QPalette::Base));
  p.setFont(font());

  const int rowHeight = RowHeight();
  const int first = verticalScrollBar()->value();
  const int last = std::min(VisibleRowCount(), first + viewport()->height() / rowHeight + 2);
  const int xOffset = horizontalScrollBar()->value();
  const int width = viewport()->width();
  const QPen linePen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine);
  const QPen buttonPen(QColor(0x80, 0x80, 0x80), 1);

  for (int row = first; row < last; ++row) {
    const NodeId node = rows_[static_cast<std::size_t>(row)];
    const int level = items_.Level(node);
    const int top = (row - first) * rowHeight;
    const int middle = top + rowHeight / 2;
    const int bottom = top + rowHeight;
    // A caption's marks may reach far above and below its line (hundreds
    // of combining marks); each row keeps to its own height.
    p.setClipRect(QRect(0, top, width, rowHeight));
    const auto columnX = [&](int l) { return l * indentPx_ + indentPx_ / 2 - xOffset; };
    const auto onScreen = [&](int x) { return x >= -indentPx_ && x <= width + indentPx_; };

    p.setPen(linePen);
    // Lines of the ancestors that still have siblings to come below.
    NodeId up = items_.Parent(node);
    for (int l = level - 1; up != TreeNodes::kNone; --l, up = items_.Parent(up)) {
      if (items_.NextSibling(up) != TreeNodes::kNone && onScreen(columnX(l))) {
        p.drawLine(columnX(l), top, columnX(l), bottom);
      }
    }
    const int x = columnX(level);
    if (onScreen(x)) {
      const bool above = items_.PrevSibling(node) != TreeNodes::kNone || items_.Parent(node) != TreeNodes::kNone;
      if (above) p.drawLine(x, top, x, middle);
      if (items_.NextSibling(node) != TreeNodes::kNone) p.drawLine(x, middle, x, bottom);
      p.drawLine(x, middle, x + indentPx_ / 2, middle);
      if (items_.FirstChild(node) != TreeNodes::kNone) {
        const QRect sign(x - kButtonHalfPx, middle - kButtonHalfPx, 2 * kButtonHalfPx, 2 * kButtonHalfPx);
        p.setPen(buttonPen);
        p.fillRect(sign, pal.color(QPalette::Base));
        p.drawRect(sign);
        p.setPen(QPen(pal.color(QPalette::Text), 1));
        p.drawLine(sign.left() + 2, middle, sign.right() - 2, middle);
        if (!Expanded(node)) p.drawLine(x, sign.top() + 2, x, sign.bottom() - 2);
      }
    }

    const int textX = (level + 1) * indentPx_ - xOffset;
    if (textX > width) continue;
    const QString caption = CaptionText(items_.Caption(node));
    const QRect textRect(textX, top, TextWidth(node) + 2 * kTextMarginPx, rowHeight);
    if (node == selected_) {
      const bool focused = hasFocus();
      // Without the focus the row is marked in the button face, set off
      // from the rows as far as on a light desktop: a dark one's face is
      // close to its rows' colour.
      const QColor fill = focused ? pal.color(QPalette::Highlight)
                                  : StandingOut(pal.color(QPalette::Button).darker(115), pal.color(QPalette::Base),
                                                kInactiveSelectionContrast);
      p.fillRect(textRect, fill);
      // A palette's highlighted text need not read on its highlight (Qt's
      // own white on light blue does not).
      p.setPen(ReadableOn(fill, focused ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text)));
    } else {
      p.setPen(pal.color(QPalette::Text));
    }
    p.drawText(textRect.adjusted(kTextMarginPx, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               caption);
    if (node == selected_ && hasFocus()) {
      p.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
      p.drawRect(textRect.adjusted(0, 0, -1, -1));
    }
  }
  p.setClipping(false);
  p.end();
  emit Painted();
}

void TreeView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const NodeId node = NodeAt(pos);
  if (event->button() == Qt::LeftButton) {
    if (node != TreeNodes::kNone && items_.FirstChild(node) != TreeNodes::kNone &&
        ButtonRect(node).adjusted(-2, -2, 2, 2).contains(pos)) {
      SetExpanded(node, !Expanded(node));
    } else if (node != TreeNodes::kNone) {
      SetSelected(node);
    }
  } else if (event->button() == Qt::RightButton && node != TreeNodes::kNone) {
    // The pop-up that follows acts on the node under the pointer.
    SetSelected(node);
  }
  event->accept();
}

void TreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) emit Click();
  event->accept();
}

void TreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const NodeId node = NodeAt(pos);
  if (node != TreeNodes::kNone) {
    const bool onButton = ButtonRect(node).adjusted(-2, -2, 2, 2).contains(pos);
    if (!onButton) SetSelected(node);
    // A double click on the sign toggles it again, as a second single click.
    if (items_.FirstChild(node) != TreeNodes::kNone) SetExpanded(node, !Expanded(node));
  }
  emit DblClick();
  event->accept();
}

void TreeView::keyPressEvent(QKeyEvent* event) {
  if (rows_.empty()) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const int row = RowOf(selected_);
  const int page = std::max(1, VisibleRowsOnScreen() - 1);
  switch (event->key()) {
    case Qt::Key_Up:
      SelectRow(row < 0 ? 0 : row - 1);
      break;
    case Qt::Key_Down:
      SelectRow(row < 0 ? 0 : row + 1);
      break;
    case Qt::Key_Home:
      SelectRow(0);
      break;
    case Qt::Key_End:
      SelectRow(VisibleRowCount() - 1);
      break;
    case Qt::Key_PageUp:
      SelectRow(row < 0 ? 0 : row - page);
      break;
    case Qt::Key_PageDown:
      SelectRow(row < 0 ? 0 : row + page);
      break;
    case Qt::Key_Left:
      if (row < 0) {
        SelectRow(0);
      } else if (Expanded(selected_)) {
        SetExpanded(selected_, false);
      } else if (items_.Parent(selected_) != TreeNodes::kNone) {
        SetSelected(items_.Parent(selected_));
      }
      break;
    case Qt::Key_Right:
      if (row < 0) {
        SelectRow(0);
      } else if (items_.FirstChild(selected_) != TreeNodes::kNone) {
        if (!Expanded(selected_)) {
          SetExpanded(selected_, true);
        } else {
          SetSelected(items_.FirstChild(selected_));
        }
      }
      break;
    case Qt::Key_Plus:
      if (row >= 0) SetExpanded(selected_, true);
      break;
    case Qt::Key_Minus:
      if (row >= 0) SetExpanded(selected_, false);
      break;
    default:
      if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 &&
          !event->text().isEmpty() && event->text().at(0).isPrint() && TypeAhead(event->text())) {
        break;
      }
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

bool TreeView::TypeAhead(const QString& text) {
  if (!lastTyped_.isValid() || lastTyped_.elapsed() > kTypeAheadPauseMs) typed_.clear();
  lastTyped_.start();
  typed_ += text;
  const int count = VisibleRowCount();
  const int current = std::max(0, RowOf(selected_));
  const auto find = [&](const QString& prefix, int from) {
    for (int i = 0; i < count; ++i) {
      const int row = (from + i) % count;
      if (ShownCaption(RowNode(row)).startsWith(prefix, Qt::CaseInsensitive)) return row;
    }
    return -1;
  };
  // A longer text goes on matching the row it found; a first key moves on.
  const bool none = RowOf(selected_) < 0;
  int row = find(typed_, none || typed_.size() > text.size() ? current : current + 1);
  // The same key again and again steps through the rows it starts.
  if (row < 0 && typed_.size() > 1 && typed_.count(typed_.at(0)) == typed_.size()) {
    row = find(typed_.left(1), none ? current : current + 1);
  }
  if (row >= 0) SelectRow(row);
  return true;
}

void TreeView::contextMenuEvent(QContextMenuEvent* event) {
  // The view has no pop-up of its own: the window's pop-up opens.
  event->ignore();
}

}  // namespace vitrine
