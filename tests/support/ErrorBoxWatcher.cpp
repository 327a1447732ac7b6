#include "tests/support/ErrorBoxWatcher.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "tests/support/QtWindows.h"

namespace vitrine::testing {

namespace {

constexpr char kAnswered[] = "vitrineTestAnswered";

void PressOk(QMessageBox* box) {
  box->setProperty(kAnswered, true);
  // Queued: the box is still being activated when the filter sees it.
  QMetaObject::invokeMethod(
      box, [box] { box->button(QMessageBox::Ok)->click(); }, Qt::QueuedConnection);
}

}  // namespace

ErrorBoxWatcher::ErrorBoxWatcher() { QCoreApplication::instance()->installEventFilter(this); }

ErrorBoxWatcher::~ErrorBoxWatcher() { QCoreApplication::instance()->removeEventFilter(this); }

bool ErrorBoxWatcher::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QMessageBox*>(watched);
  if (box == nullptr || box->property(kAnswered).toBool()) return false;
  if (event->type() == QEvent::Show) {
    // Gone with the box when it is answered in time.
    QTimer::singleShot(kFocusBoundMs, box, [box] {
      if (box->property(kAnswered).toBool()) return;
      ADD_FAILURE() << "the error box never got the focus";
      PressOk(box);
    });
  } else if (event->type() == QEvent::WindowActivate) {
    boxes_.push_back(Box{box->windowTitle(), box->text(), box->icon(), box->standardButtons() == QMessageBox::Ok});
    PressOk(box);
  }
  return false;
}

}  // namespace vitrine::testing
