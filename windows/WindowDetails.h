#pragma once

#include <QWidget>
#include <functional>

#include "platform/desktop/Desktop.h"

class QPlainTextEdit;
class QPushButton;

namespace vitrine {

class WindowPropertiesView;

// A non-modal window with what the X tools tell of the window selected in
// the tree, read afresh at every selection. Its text can be selected, and
// "Copy" puts all of it on the clipboard as plain text. Below it, the
// window's properties and its frame's, kept current (WindowPropertiesView).
class TWindowDetailsForm final : public QWidget {
  Q_OBJECT

 public:
  // `desktop` must outlive the window; `owner` destroys it at the latest.
  // `selectWindow` selects a window whose handle was clicked in a property.
  TWindowDetailsForm(QWidget& owner, Desktop& desktop, std::function<void(HWND)> selectWindow = {});

  QPlainTextEdit* DetailsText;
  QPushButton* CopyButton;
  WindowPropertiesView* Properties;

  // Reads and shows the details of `window` (0: nothing selected yet).
  void ShowWindow(HWND window);
  void CopyButtonClick();

 private:
  Desktop& desktop_;
};

}  // namespace vitrine
