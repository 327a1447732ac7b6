#pragma once

#include "platform/qt/FormLibraryOnly.h"

// Where the form library's X11 layer needs a word of ours, said on its own
// connection.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <vector>

class QWindow;

namespace vitrine {

// Answers the clipboard requests that the form library's X11 clipboard
// would mishandle, before it sees them. MULTIPLE is served only to the
// clipboard manager (a window of the client that owns CLIPBOARD_MANAGER),
// which asks with it when it takes the clipboard over; anyone else is
// refused, as the ICCCM lets an owner refuse any conversion: the form
// library reads the list a second time itself, and a requestor that
// changed it in between could hand it one that it mishandles. From the
// manager too, a list that is not an even number of atoms (or is missing,
// unreadable or absurdly long) is refused.
//
// TARGETS of a clipboard of pictures is answered here too, in the order
// GTK programs give: the selection protocol's own targets first, the
// picture's types after them. The form library lists the picture's types
// first, and xfce4-clipman, which keeps at its owner's exit what it read
// when the clipboard changed hands, drops the first type it read: what it
// kept then was the bare TIMESTAMP.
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

  // False where there is nothing to guard (no xcb, atoms that could not
  // be had); then ClipboardChanged need never be called.
  bool Install();

  // To be called at once whenever the clipboard's content changes: when
  // the program places a picture, clears the clipboard or loses it to
  // another program. The form library serves the same picture to the end,
  // after its clipboard object has gone at exit, so the last word stands.
  // InstallSelectionRequestGuard (platform/qt/QtClipboard.h) calls it.
  void ClipboardChanged();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // Whether `requestor` is a window of the clipboard manager's client.
  bool FromClipboardManager(void* connection, std::uint32_t requestor) const;
  // Answers TARGETS from them; false leaves the request to the form library.
  bool AnswerTargets(const void* request);
  unsigned Atom(const QByteArray& name);

  void* connection_ = nullptr;  // the form library's xcb_connection_t
  unsigned multiple_ = 0;       // the MULTIPLE and ATOM_PAIR atoms
  unsigned atomPair_ = 0;
  unsigned clipboardManager_ = 0;       // CLIPBOARD_MANAGER
  unsigned clipboard_ = 0;              // CLIPBOARD
  unsigned targets_ = 0;                // TARGETS
  unsigned timestamp_ = 0;              // TIMESTAMP
  unsigned saveTargets_ = 0;            // SAVE_TARGETS
  QHash<QByteArray, unsigned> atoms_;   // every atom asked for, by name
  std::vector<std::uint32_t> offered_;  // the TARGETS answer, empty: the form library's
};

// Tells the window manager that `window` belongs above `owner`
// (WM_TRANSIENT_FOR). The form library says so itself for dialogs only, and
// takes the word away from other windows when it maps them: call this once
// `window` is shown. Does nothing on a platform other than xcb.
void KeepTransientFor(QWindow& window, QWindow& owner);

}  // namespace vitrine
