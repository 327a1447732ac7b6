#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include "platform/dialogs/SaveDialog.h"

class QWidget;

namespace vitrine {

// The save dialog over Qt's own file dialog (never the desktop's, which
// may live in another process): modal, resizable, the filter pairs in its
// file type list, DefaultExt added to a name typed without an extension,
// no question before a file is replaced. Marked as a platform dialog while
// open, so its closing is no activation of the main window.
class QtSaveDialog final : public SaveDialog {
 public:
  // Shown over `owner`; over the application's active window when null.
  explicit QtSaveDialog(QWidget* owner = nullptr) : owner_(owner) {}

  bool Execute(SaveDialogProperties& properties) override;

 private:
  QWidget* owner_;
};

}  // namespace vitrine
