#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QAbstractButton>
#include <QPixmap>

#include "platform/qt/VclColors.h"

namespace vitrine {

// A push button whose face runs as a gradient from one colour to another,
// with a glyph above its caption.
class GradientBitBtn final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit GradientBitBtn(QWidget* parent = nullptr);

  // Colours of the face's top and bottom; `speedPercent` is the share of the
  // face's height over which the gradient runs before the end colour holds.
  void SetGradient(TColor from, TColor to, int speedPercent);
  void SetGlyph(const QPixmap& glyph);
  // Screen pixels between the glyph's bottom and the caption's top.
  void SetSpacing(int spacingPx);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor from_ = Qt::white;
  QColor to_ = Qt::gray;
  int speedPercent_ = 100;
  QPixmap glyph_;
  int spacingPx_ = 4;
  bool hovered_ = false;
};

}  // namespace vitrine
