#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "inventory/EventLog.h"
#include "platform/desktop/Desktop.h"
#include "platform/dialogs/SaveDialog.h"

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QSocketNotifier;
class QTimer;

namespace vitrine {

class EventLogModel;

// A non-modal window with the events of one window as they happen, a line
// each, on a watch of its own connection: filters by kind, a pause, and
// the log cleared, copied or saved as text. The newest 100,000 lines are
// kept; the window says how many went before them.
class TWatchEventsForm final : public QWidget {
  Q_OBJECT

 public:
  // `desktop` must outlive the window; `owner` destroys it at the latest.
  TWatchEventsForm(QWidget& owner, Desktop& desktop);
  ~TWatchEventsForm() override;

  QLabel* WatchedLabel;
  QCheckBox* IncludeChildren;
  // One a group of EventGroup, in its order, but the watch's own lines.
  std::array<QCheckBox*, kEventGroups - 1> Filters;
  QListView* EventList;
  QLabel* CountLabel;
  QPushButton* PauseButton;
  QPushButton* ClearButton;
  QPushButton* CopyButton;
  QPushButton* SaveButton;

  // Watches `window` from now on, in place of the window watched so far
  // (0: nothing selected; nothing is watched). The log keeps its lines.
  void Watch(HWND window);
  HWND Watched() const { return watched_; }
  const EventLog& Log() const { return log_; }

  void IncludeChildrenClick();
  void FilterClick(EventGroup group);
  void PauseButtonClick();
  void ClearButtonClick();
  void CopyButtonClick();
  void SaveButtonClick();
  // Writes the shown lines to `path`; false when it cannot be written.
  bool SaveTo(const QString& path) const;

 signals:
  // The list has taken in what came since it last did.
  void LinesShown();

 private:
  void Heard();
  void ShowLines();

  Desktop& desktop_;
  HWND watched_ = 0;
  std::int64_t originMs_ = 0;
  std::unique_ptr<WindowEventWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* showTimer_;
  EventLog log_;
  EventLogModel* model_;
  std::vector<WindowEvent> events_;
  SaveDialogProperties saveProperties_{.DefaultExt = "txt",
                                       .Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*",
                                       .FileName = "events.txt",
                                       .FilterIndex = 1};
};

}  // namespace vitrine
