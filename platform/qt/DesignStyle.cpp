#include "platform/qt/DesignStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <memory>

namespace vitrine {

namespace {

// Fusion with the desktop style's palette. Another style's indicators,
// spin buttons and margins would not fit the designed lengths (a check
// box's caption cut short, the zoom box's buttons wider than the box),
// while its colours are what the desktop wants shown.
class DesignStyle final : public QProxyStyle {
 public:
  DesignStyle(QStyle* fusion, std::unique_ptr<QStyle> desktop) : QProxyStyle(fusion), desktop_(std::move(desktop)) {}

  QPalette standardPalette() const override {
    if (const QStyle* desktop = desktop_.get()) return desktop->standardPalette();
    return QProxyStyle::standardPalette();
  }

  void polish(QPalette& palette) override {
    if (QStyle* desktop = desktop_.get()) {
      desktop->polish(palette);
    } else {
      QProxyStyle::polish(palette);
    }
  }
  // Qt hides the other overloads otherwise.
  using QProxyStyle::polish;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameGroupBox) {
      DrawGroupFrame(*option, *painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  // A designed group frame is a line round its controls: the colour of
  // what it lies on shows through unchanged (Fusion would shade it).
  // Where Fusion puts it: below the title, or 3 pixels down without one.
  void DrawGroupFrame(const QStyleOption& option, QPainter& painter, const QWidget* widget) const {
    constexpr int kTopMargin = 3;
    const auto* group = qobject_cast<const QGroupBox*>(widget);
    const bool titled = group == nullptr || group->isCheckable() || !group->title().isEmpty();
    const int top =
        kTopMargin +
        (titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight, &option, widget), option.fontMetrics.height()) : 0);
    const QColor window = option.palette.color(QPalette::Window);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QRectF line = QRectF(option.rect.adjusted(0, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(window.darker(140), 1));
    painter.drawRoundedRect(line, 2, 2);
    painter.restore();
  }

  std::unique_ptr<QStyle> desktop_;
};

}  // namespace

void UseDesignStyle() {
  QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  if (fusion == nullptr) return;
  // A style of the desktop's own, made again: the application deletes its
  // current one when it takes a new one.
  const QString desktopName = QApplication::style() != nullptr ? QApplication::style()->name() : QString();
  std::unique_ptr<QStyle> desktop(desktopName.isEmpty() ? nullptr : QStyleFactory::create(desktopName));
  QApplication::setStyle(new DesignStyle(fusion, std::move(desktop)));
}

}  // namespace vitrine
