#pragma once

#include <QEvent>
#include <QObject>

namespace vitrine::testing {

// Counts the events of one type that an object receives: the paints of a
// widget, the presses on a control. It lets every event through.
class EventCounter final : public QObject {
 public:
  EventCounter(QObject& watched, QEvent::Type type) : type_(type) { watched.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }

 private:
  QEvent::Type type_;
};

}  // namespace vitrine::testing
