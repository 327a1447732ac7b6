#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/desktop/Desktop.h"

class QPushButton;
class QSocketNotifier;
class QTreeWidget;
class QTreeWidgetItem;

namespace vitrine {

// Every property of a window and of its frame, decoded by type, kept
// current while they change: a changed row is marked for a moment. A click
// on a window handle in a value selects that window; "Copy Properties"
// puts the properties of the window (or of the frame, when a row of the
// frame's is current) on the clipboard as `xprop -id` prints them.
class WindowPropertiesView final : public QWidget {
  Q_OBJECT

 public:
  // How long a changed row stays marked.
  static constexpr int kMarkMs = 1500;

  // `desktop` must outlive the view. `selectWindow` is called, from the
  // event loop, with the window a clicked handle names.
  WindowPropertiesView(QWidget* parent, Desktop& desktop, std::function<void(HWND)> selectWindow);
  ~WindowPropertiesView() override;

  QTreeWidget* PropertiesTree;
  QPushButton* CopyPropertiesButton;

  // Reads and shows the properties of `window` and `frame` (0: none) and
  // watches them from now on; 0 for `window` shows nothing.
  void ShowWindow(HWND window, HWND frame);
  void CopyPropertiesClick();

  // The properties of `window` (the shown one or its frame) in `xprop -id`'s
  // layout, as last read.
  QString PropertiesText(HWND window) const;
  // The row of a property of a shown window; null when it has none.
  QTreeWidgetItem* ItemOf(HWND window, const QString& name) const;
  // Whether the row is marked as just changed.
  static bool Marked(const QTreeWidgetItem& item);

 private:
  using Key = std::pair<HWND, std::uint32_t>;
  struct Shown {
    QTreeWidgetItem* item = nullptr;
    WindowProperty property;
    unsigned marks = 0;  // tells a mark's end from that of a later mark
  };

  void Heard();
  QTreeWidgetItem* SectionOf(HWND window) const;
  static void Caption(QTreeWidgetItem& section, bool exists);
  void Fill(QTreeWidgetItem& item, const WindowProperty& property);
  void Mark(const Key& key);
  void ItemClicked(QTreeWidgetItem* item, int column);

  Desktop& desktop_;
  std::function<void(HWND)> selectWindow_;
  std::unique_ptr<PropertyWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
  std::map<Key, Shown> shown_;
};

}  // namespace vitrine
