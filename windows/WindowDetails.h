#pragma once

#include <QWidget>

#include "platform/desktop/Desktop.h"

class QPlainTextEdit;
class QPushButton;

namespace vitrine {

// A non-modal window with what the X tools tell of the window selected in
// the tree, read afresh at every selection. Its text can be selected, and
// "Copy" puts all of it on the clipboard as plain text.
class TWindowDetailsForm final : public QWidget {
  Q_OBJECT

 public:
  // `desktop` must outlive the window; `owner` destroys it at the latest.
  TWindowDetailsForm(QWidget& owner, Desktop& desktop);

  QPlainTextEdit* DetailsText;
  QPushButton* CopyButton;

  // Reads and shows the details of `window` (0: nothing selected yet).
  void ShowWindow(HWND window);
  void CopyButtonClick();

 private:
  Desktop& desktop_;
};

}  // namespace vitrine
