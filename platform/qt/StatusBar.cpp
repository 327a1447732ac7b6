#include "platform/qt/StatusBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>
#include <QToolTip>

#include "platform/qt/AccessibleFactory.h"
#include "platform/qt/ShownText.h"
#include "platform/qt/StatusBarAccessible.h"

namespace vitrine {

namespace {
constexpr int kHorizontalBorder = 0;
constexpr int kVerticalBorder = 2;
constexpr int kGap = 2;
}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), grip_(new QSizeGrip(this)) {
  InstallAccessibleFactory();
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusBar::SetPanelWidths(const std::vector<int>& widths) {
  panels_.clear();
  for (int width : widths) panels_.push_back({width, {}, {}});
  update();
}

QString StatusBar::PanelText(int index) const {
  return index >= 0 && index < PanelCount() ? panels_[static_cast<std::size_t>(index)].text : QString();
}

void StatusBar::SetPanelText(int index, const QString& text) {
  if (index < 0 || index >= PanelCount()) return;
  panels_[static_cast<std::size_t>(index)].text = ShownText(text);
  update();
  NotifyAccessiblePanelText(*this, index);
}

int StatusBar::PanelWidth(int index) const {
  return index >= 0 && index < PanelCount() ? panels_[static_cast<std::size_t>(index)].width : 0;
}

void StatusBar::SetPanelWidth(int index, int widthPx) {
  if (index < 0 || index >= PanelCount()) return;
  panels_[static_cast<std::size_t>(index)].width = std::max(0, widthPx);
  update();
}

QRect StatusBar::PanelRect(int index) const {
  int x = 0;
  for (int i = 0; i < index; ++i) x += PanelWidth(i) + kGap;
  const bool last = index == PanelCount() - 1;
  const int width = last ? std::max(0, this->width() - x) : PanelWidth(index);
  return {x, kVerticalBorder, width, height() - kVerticalBorder};
}

std::array<int, 3> StatusBar::GetBorders() const { return {kHorizontalBorder, kVerticalBorder, kGap}; }

void StatusBar::SetTipText(int index, const QString& tip) {
  if (index < 0 || index >= PanelCount()) return;
  panels_[static_cast<std::size_t>(index)].tip = ShownText(tip);
}

QString StatusBar::TipText(int index) const {
  return index >= 0 && index < PanelCount() ? panels_[static_cast<std::size_t>(index)].tip : QString();
}

QSize StatusBar::sizeHint() const { return {200, fontMetrics().height() + 2 * kVerticalBorder + 2}; }

void StatusBar::resizeEvent(QResizeEvent*) {
  const QSize grip = grip_->sizeHint().boundedTo(QSize(height(), height()));
  grip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const QColor shadow = palette().color(QPalette::Mid);
  const QColor light = palette().color(QPalette::Light);
  p.setFont(font());
  for (int i = 0; i < PanelCount(); ++i) {
    QRect r = PanelRect(i);
    // The last panel leaves room for the grip.
    if (i == PanelCount() - 1) r.setRight(r.right() - grip_->width());
    if (r.width() <= 0) continue;
    p.setPen(shadow);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect textArea = r.adjusted(kVerticalBorder + 1, 1, -1, -1);
    p.setPen(palette().color(QPalette::WindowText));
    p.setClipRect(textArea);
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               panels_[static_cast<std::size_t>(i)].text);
    p.setClipping(false);
  }
}

bool StatusBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < PanelCount(); ++i) {
      const QString& tip = panels_[static_cast<std::size_t>(i)].tip;
      if (PanelRect(i).contains(help->pos()) && !tip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip, this, PanelRect(i));
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace vitrine
