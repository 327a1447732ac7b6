#include "platform/qt/NoticeLabelAccessible.h"

namespace vitrine {

QString NoticeLabelAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) {
    const QString name = QAccessibleWidget::text(t);
    return name.isEmpty() ? static_cast<const QLabel*>(widget())->text() : name;
  }
  return QAccessibleWidget::text(t);
}

}  // namespace vitrine
