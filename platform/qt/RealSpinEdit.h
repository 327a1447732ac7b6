#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QDoubleSpinBox>

namespace vitrine {

// A spin edit for a real number. Unlike a plain spin box it accepts any
// typed text: text that is not a number reads as the minimum.
class RealSpinEdit final : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit RealSpinEdit(QWidget* parent = nullptr);

  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  QValidator::State validate(QString& input, int& pos) const override;
};

}  // namespace vitrine
