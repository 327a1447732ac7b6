#include "windows/WatchEvents.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "inventory/HandleText.h"
#include "platform/qt/Connect.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/QtSaveDialog.h"

namespace vitrine {

// The log's shown lines as rows, taken in by bursts: a thousand events a
// second are one update of the list every few frames, not a thousand.
class EventLogModel final : public QAbstractListModel {
 public:
  EventLogModel(EventLog& log, QObject* parent) : QAbstractListModel(parent), log_(log) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    return QString::fromStdString(log_.ShownLine(static_cast<std::size_t>(index.row())));
  }

  // Takes in what changed in the log's shown lines; true when anything did.
  bool Follow() {
    const EventLog::Changes changes = log_.TakeChanges();
    if (changes.reset) {
      beginResetModel();
      rows_ = static_cast<int>(log_.ShownCount());
      endResetModel();
      return true;
    }
    if (changes.removedAtTop > 0) {
      beginRemoveRows({}, 0, static_cast<int>(changes.removedAtTop) - 1);
      rows_ -= static_cast<int>(changes.removedAtTop);
      endRemoveRows();
    }
    if (changes.addedAtEnd > 0) {
      beginInsertRows({}, rows_, rows_ + static_cast<int>(changes.addedAtEnd) - 1);
      rows_ += static_cast<int>(changes.addedAtEnd);
      endInsertRows();
    }
    return changes.Any();
  }

 private:
  EventLog& log_;
  int rows_ = 0;
};

namespace {

// New lines reach the list at most this long after they came: well within
// the tenth of a second a person notices, and a burst is one update.
constexpr int kShowMs = 30;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr const char* kFilterNames[] = {"Structure", "Property",    "Focus",          "Visibility",
                                        "Expose",    "Enter/Leave", "Client messages"};
static_assert(std::size(kFilterNames) == kEventGroups - 1);

}  // namespace

TWatchEventsForm::TWatchEventsForm(QWidget& owner, Desktop& desktop) : QWidget(&owner, Qt::Tool), desktop_(desktop) {
  setObjectName(QStringLiteral("WatchEventsForm"));
  setWindowTitle(QStringLiteral("Watch Events"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);

  auto* top = new QHBoxLayout();
  WatchedLabel = new QLabel(this);
  WatchedLabel->setObjectName(QStringLiteral("WatchedLabel"));
  WatchedLabel->setTextFormat(Qt::PlainText);
  IncludeChildren = new QCheckBox(QStringLiteral("Include children"), this);
  IncludeChildren->setObjectName(QStringLiteral("IncludeChildren"));
  top->addWidget(WatchedLabel, 1);
  top->addWidget(IncludeChildren);
  column->addLayout(top);

  auto* filters = new QHBoxLayout();
  for (std::size_t i = 0; i < Filters.size(); ++i) {
    Filters[i] = new QCheckBox(QString::fromLatin1(kFilterNames[i]), this);
    Filters[i]->setObjectName(QStringLiteral("Filter%1").arg(i));
    Filters[i]->setChecked(true);
    const auto group = static_cast<EventGroup>(i);
    Connect(Filters[i], &QCheckBox::clicked, this, [this, group] { FilterClick(group); });
    filters->addWidget(Filters[i]);
  }
  filters->addStretch(1);
  column->addLayout(filters);

  EventList = new QListView(this);
  EventList->setObjectName(QStringLiteral("EventList"));
  EventList->setAccessibleName(QStringLiteral("Events"));
  EventList->setUniformItemSizes(true);
  EventList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  EventList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(EventList->font());
  EventList->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 100, metrics.lineSpacing() * 24);
  model_ = new EventLogModel(log_, this);
  EventList->setModel(model_);
  column->addWidget(EventList, 1);

  auto* bottom = new QHBoxLayout();
  CountLabel = new QLabel(this);
  CountLabel->setObjectName(QStringLiteral("CountLabel"));
  PauseButton = new QPushButton(QStringLiteral("Pause"), this);
  PauseButton->setObjectName(QStringLiteral("PauseButton"));
  PauseButton->setCheckable(true);
  ClearButton = new QPushButton(QStringLiteral("Clear"), this);
  ClearButton->setObjectName(QStringLiteral("ClearButton"));
  CopyButton = new QPushButton(QStringLiteral("Copy"), this);
  CopyButton->setObjectName(QStringLiteral("CopyButton"));
  SaveButton = new QPushButton(QStringLiteral("Save..."), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  bottom->addWidget(CountLabel, 1);
  for (QPushButton* button : {PauseButton, ClearButton, CopyButton, SaveButton}) bottom->addWidget(button);
  column->addLayout(bottom);

  showTimer_ = new QTimer(this);
  showTimer_->setSingleShot(true);
  showTimer_->setInterval(kShowMs);
  Connect(showTimer_, &QTimer::timeout, this, [this] { ShowLines(); });
  Connect(IncludeChildren, &QCheckBox::clicked, this, [this] { IncludeChildrenClick(); });
  Connect(PauseButton, &QPushButton::clicked, this, [this] { PauseButtonClick(); });
  Connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
  Connect(CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
  Connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
  ShowLines();
}

TWatchEventsForm::~TWatchEventsForm() = default;

void TWatchEventsForm::Watch(HWND window) {
  delete notifier_;
  notifier_ = nullptr;
  watch_.reset();
  // Watching the same window again (children or not) keeps its clock.
  if (window != watched_ || originMs_ == 0) originMs_ = NowMs();
  watched_ = window;
  if (window == 0) {
    WatchedLabel->setText(QStringLiteral("No window selected."));
    return;
  }
  const std::string title = desktop_.Windows().ReadDetails(window).title;
  WatchedLabel->setText(QStringLiteral("Watching 0x%1 \"%2\"")
                            .arg(QString::fromStdString(HandleHex(window)), QString::fromStdString(title)));
  watch_ = desktop_.Watcher().WatchWindowEvents(window, IncludeChildren->isChecked());
  if (!watch_) {
    WatchedLabel->setText(QStringLiteral("Events cannot be watched on this desktop."));
    return;
  }
  if (watch_->Descriptor() >= 0) {
    notifier_ = new QSocketNotifier(watch_->Descriptor(), QSocketNotifier::Read, this);
    Connect(notifier_, &QSocketNotifier::activated, this, [this] { Heard(); });
  }
  // A window already gone says so at once.
  Heard();
}

void TWatchEventsForm::Heard() {
  if (!watch_) return;
  events_.clear();
  if (watch_->Drain(events_)) Queue(this, [this] { Heard(); });
  for (const WindowEvent& event : events_) log_.Append(GroupOf(event.kind), WindowEventLine(event, originMs_));
  if (watch_->Over() && notifier_ != nullptr) notifier_->setEnabled(false);
  if (!events_.empty() && !showTimer_->isActive()) showTimer_->start();
}

void TWatchEventsForm::ShowLines() {
  // Following the newest lines only while the list shows the end.
  QScrollBar* bar = EventList->verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();
  const bool changed = model_->Follow();
  if (changed && atEnd) EventList->scrollToBottom();
  QString count = QStringLiteral("%1 events").arg(log_.Kept());
  if (log_.Dropped() > 0) count += QStringLiteral(", %1 earlier dropped").arg(log_.Dropped());
  if (log_.Paused()) count += QStringLiteral(", paused");
  CountLabel->setText(count);
  emit LinesShown();
}

void TWatchEventsForm::IncludeChildrenClick() {
  if (watched_ != 0 && watch_ && !watch_->Over()) Watch(watched_);
}

void TWatchEventsForm::FilterClick(EventGroup group) {
  log_.SetShown(group, Filters[static_cast<std::size_t>(group)]->isChecked());
  ShowLines();
}

void TWatchEventsForm::PauseButtonClick() {
  log_.SetPaused(PauseButton->isChecked());
  ShowLines();
}

void TWatchEventsForm::ClearButtonClick() {
  log_.Clear();
  ShowLines();
}

void TWatchEventsForm::CopyButtonClick() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(log_.ShownText()));
}

void TWatchEventsForm::SaveButtonClick() {
  QtSaveDialog dialog(this);
  if (!dialog.Execute(saveProperties_)) return;
  if (!SaveTo(QString::fromStdString(saveProperties_.FileName))) {
    ShowErrorBox("Cannot write " + saveProperties_.FileName + ".");
  }
}

bool TWatchEventsForm::SaveTo(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const std::string text = log_.ShownText();
  return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && file.flush();
}

}  // namespace vitrine
