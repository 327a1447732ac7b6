#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QDialog>
#include <memory>
#include <utility>

namespace vitrine {

// A window of the program's own that is shown modally: a nested event loop
// on the one thread, every other window of the program blocked until it
// closes. It closes by its own buttons and its title bar's close button;
// Escape is no way out of it.
class TModalForm : public QDialog {
  Q_OBJECT

 public:
  explicit TModalForm(Qt::WindowFlags flags);

  // Shows the window modally and returns its modal result once it is
  // closed (QDialog's Accepted, or Rejected for the close button).
  int ShowModal();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The pattern of the program's modal windows: `reference` is set while a
// window of the kind is open and null otherwise. Returns at once while one
// is open; else makes one (owned by the application, no parent), stores
// it, lets `fill` prepare it and shows it modally; then destroys it and
// clears `reference`, however the display ends. A failure from `fill` or
// the display goes on to the caller after that.
template <class Form, class Make, class Fill>
void ShowModalOnce(Form*& reference, Make&& make, Fill&& fill) {
  if (reference != nullptr) return;
  // Destroyed in reverse order: first the window, then the reference.
  struct ClearOnExit {
    Form*& reference;
    ~ClearOnExit() { reference = nullptr; }
  } clear{reference};
  const std::unique_ptr<Form> form = std::forward<Make>(make)();
  reference = form.get();
  std::forward<Fill>(fill)(*form);
  form->ShowModal();
}

}  // namespace vitrine
