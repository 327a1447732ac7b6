#pragma once

// Where the form library's X11 layer needs a word of ours, said on its own
// connection.

#include <QAbstractNativeEventFilter>

class QWindow;

namespace vitrine {

// Answers the clipboard requests that the form library's X11 clipboard
// would mishandle, before it sees them: a MULTIPLE request whose ATOM_PAIR
// list is not an even number of atoms (or is missing, unreadable or
// absurdly long) is refused, as the ICCCM lets an owner refuse any
// conversion. Well-formed ones go on to the form library.
//
// Make it before the application object and install it once that exists:
// it must outlive the application, whose last act on X11 is to hand the
// clipboard to a clipboard manager, which may ask with MULTIPLE. Does
// nothing on a platform other than xcb.
class SelectionRequestGuard final : public QAbstractNativeEventFilter {
 public:
  SelectionRequestGuard() = default;
  SelectionRequestGuard(const SelectionRequestGuard&) = delete;
  SelectionRequestGuard& operator=(const SelectionRequestGuard&) = delete;

  void Install();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void* connection_ = nullptr;  // the form library's xcb_connection_t
  unsigned multiple_ = 0;       // the MULTIPLE and ATOM_PAIR atoms
  unsigned atomPair_ = 0;
};

// Tells the window manager that `window` belongs above `owner`
// (WM_TRANSIENT_FOR). The form library says so itself for dialogs only, and
// takes the word away from other windows when it maps them: call this once
// `window` is shown. Does nothing on a platform other than xcb.
void KeepTransientFor(QWindow& window, QWindow& owner);

}  // namespace vitrine
