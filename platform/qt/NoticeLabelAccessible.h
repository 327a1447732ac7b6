#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QAccessibleWidget>

#include "platform/qt/NoticeLabel.h"

namespace vitrine {

// A notice as assistive technology meets it: a notification whose name is
// the text it shows, so a screen reader speaks it when it appears.
class NoticeLabelAccessible final : public QAccessibleWidget {
 public:
  explicit NoticeLabelAccessible(NoticeLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}

  QString text(QAccessible::Text t) const override;
};

}  // namespace vitrine
