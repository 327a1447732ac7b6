#include "platform/qt/RealSpinEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace vitrine {

namespace {
constexpr int kDecimals = 4;
}

RealSpinEdit::RealSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
  // A point, never a comma, whatever the user's locale: the value is a zoom
  // factor, not a money amount.
  setLocale(QLocale::c());
  setDecimals(kDecimals);
  setKeyboardTracking(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

double RealSpinEdit::valueFromText(const QString& text) const {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return minimum();
  return std::clamp(value, minimum(), maximum());
}

QString RealSpinEdit::textFromValue(double value) const {
  // Shortest form that keeps the digits set; a whole number has no point,
  // so the maximum, 100000, fits the box the window gives it.
  QString text = QLocale::c().toString(value, 'f', kDecimals);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

QValidator::State RealSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

}  // namespace vitrine
