#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QAccessibleWidget>
#include <vector>

#include "platform/qt/StatusBar.h"

namespace vitrine {

// What assistive technology sees of the status bar: a status bar whose
// children are its panels, each a text with the panel's text as shown.
class StatusBarAccessible final : public QAccessibleWidget {
 public:
  explicit StatusBarAccessible(StatusBar* bar);
  ~StatusBarAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

 private:
  StatusBar* Bar() const { return static_cast<StatusBar*>(widget()); }

  // The registered panel interfaces, made on first use.
  mutable std::vector<QAccessible::Id> panels_;
};

// A panel's text changed.
void NotifyAccessiblePanelText(StatusBar& bar, int index);

}  // namespace vitrine
