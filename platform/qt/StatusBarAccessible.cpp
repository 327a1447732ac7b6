#include "platform/qt/StatusBarAccessible.h"

#include <QPointer>
#include <QWindow>

namespace vitrine {

namespace {

class StatusPanelAccessible final : public QAccessibleInterface {
 public:
  StatusPanelAccessible(StatusBar* bar, int index) : bar_(bar), index_(index) {}

  bool isValid() const override { return Live() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const StatusBar* bar = bar_.data();
    return bar != nullptr ? bar->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const StatusBar* bar = Live();
    return t == QAccessible::Name && bar != nullptr ? bar->PanelText(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const StatusBar* bar = Live();
    if (bar == nullptr) return {};
    const QRect rect = bar->PanelRect(index_);
    return {bar->mapToGlobal(rect.topLeft()), rect.size()};
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    state.invalid = !isValid();
    return state;
  }

 private:
  // The bar while it still has this panel, else null.
  StatusBar* Live() const {
    StatusBar* bar = bar_.data();
    return bar != nullptr && index_ < bar->PanelCount() ? bar : nullptr;
  }

  QPointer<StatusBar> bar_;
  int index_;
};

}  // namespace

StatusBarAccessible::StatusBarAccessible(StatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}

StatusBarAccessible::~StatusBarAccessible() {
  for (const QAccessible::Id id : panels_) QAccessible::deleteAccessibleInterface(id);
}

int StatusBarAccessible::childCount() const { return Bar()->PanelCount(); }

QAccessibleInterface* StatusBarAccessible::child(int index) const {
  if (index < 0 || index >= Bar()->PanelCount()) return nullptr;
  while (static_cast<int>(panels_.size()) <= index) {
    panels_.push_back(
        QAccessible::registerAccessibleInterface(new StatusPanelAccessible(Bar(), static_cast<int>(panels_.size()))));
  }
  return QAccessible::accessibleInterface(panels_[static_cast<std::size_t>(index)]);
}

int StatusBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    if (QAccessible::accessibleInterface(panels_[i]) == child) return static_cast<int>(i);
  }
  return -1;
}

QAccessibleInterface* StatusBarAccessible::childAt(int x, int y) const {
  const QPoint local = Bar()->mapFromGlobal(QPoint(x, y));
  for (int i = 0; i < Bar()->PanelCount(); ++i) {
    if (Bar()->PanelRect(i).contains(local)) return child(i);
  }
  return nullptr;
}

void NotifyAccessiblePanelText(StatusBar& bar, int index) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(&bar, QAccessible::NameChanged);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

}  // namespace vitrine
