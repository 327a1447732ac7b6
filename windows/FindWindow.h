#pragma once

#include <QWidget>
#include <functional>

#include "inventory/WindowTree.h"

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
  // `tree` shows the tree `windows` gives (its node ids are the rows) and
  // must outlive the box; `owner` destroys it at the latest.
  TFindWindowForm(QWidget& owner, TreeView& tree, std::function<const WindowTree&()> windows);

  QLineEdit* FindText;
  QLabel* CountLabel;

  // Goes to the next (or previous) match.
  void FindNext(bool forward);
  // Counts the matches of the current text.
  void Recount();

 private:
  TreeView& tree_;
  // WM_CLASS and process ids come with the tree, read once for each tree.
  std::function<const WindowTree&()> windows_;
};

}  // namespace vitrine
