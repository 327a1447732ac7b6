#include "platform/qt/ModalForm.h"

#include "platform/qt/xcb/FormLibraryX11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include "platform/qt/Connect.h"

namespace vitrine {

TModalForm::TModalForm(Qt::WindowFlags flags) : QDialog(nullptr, flags) { setWindowModality(Qt::ApplicationModal); }

int TModalForm::ShowModal() {
  // Owned by the application, yet kept above the window it was opened from
  // (on X11: transient for it), so that a press on that blocked window
  // cannot raise it over this one.
  if (QWidget* opener = QApplication::activeWindow(); opener != nullptr && opener != this) {
    winId();
    if (QWindow* handle = windowHandle()) {
      QWindow* owner = opener->windowHandle();
      handle->setTransientParent(owner);
      // Said to the window manager once the window is mapped, whatever its
      // type: the form library tells it of dialogs only.
      Queue(this, [handle = QPointer<QWindow>(handle), owner = QPointer<QWindow>(owner)] {
        if (handle && owner) KeepTransientFor(*handle, *owner);
      });
    }
  }
  return exec();
}

void TModalForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vitrine
