#pragma once

#include <QWidget>
#include <unordered_map>

#include "platform/desktop/Desktop.h"

class QLabel;
class QLineEdit;

namespace vitrine {

class TreeView;

// The find box: one text field that finds windows of the tree by title,
// handle, WM_CLASS or process id. Non-modal; it searches the tree as the
// last rebuild left it and never rebuilds it. Enter and F3 go to the next
// match in tree order, Shift+F3 to the one before, as a click on its row
// would.
class TFindWindowForm final : public QWidget {
  Q_OBJECT

 public:
  // `tree` and `desktop` must outlive the box; `owner` destroys it at the
  // latest.
  TFindWindowForm(QWidget& owner, TreeView& tree, Desktop& desktop);

  QLineEdit* FindText;
  QLabel* CountLabel;

  // Goes to the next (or previous) match.
  void FindNext(bool forward);
  // Counts the matches of the current text.
  void Recount();

 private:
  const WindowIdentity* IdentityOf(HWND window);

  TreeView& tree_;
  Desktop& desktop_;
  // WM_CLASS and process ids of the tree's windows, read in one batch when
  // first needed for this filling of the tree.
  std::unordered_map<HWND, WindowIdentity> identities_;
  unsigned identitiesGeneration_ = 0;
  bool identitiesRead_ = false;
};

}  // namespace vitrine
