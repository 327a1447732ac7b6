#include "windows/WindowPropertiesView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "inventory/PropertyDecoding.h"
#include "inventory/XpropText.h"
#include "platform/qt/AbsentCommand.h"
#include "platform/qt/Connect.h"
#include "platform/qt/ShownText.h"

namespace vitrine {
namespace {

// What a row carries beyond its texts.
constexpr int kWindowRole = Qt::UserRole + 1;   // the window a click on it selects
constexpr int kSectionRole = Qt::UserRole + 2;  // on a section: its window
constexpr int kAtomRole = Qt::UserRole + 3;     // on a property's row: its atom
constexpr int kMarkedRole = Qt::UserRole + 4;
constexpr int kFrameRole = Qt::UserRole + 5;  // on a section: it is the frame's

enum Column { kName, kType, kFormat, kValue, kColumns };

QString Handle(HWND window) { return QStringLiteral("0x%1").arg(window, 0, 16); }

QString Number(std::uint64_t n) { return QString::number(n); }

void MakeLink(QTreeWidgetItem& item, int column, HWND window) {
  item.setData(column == kValue ? kValue : kName, kWindowRole, window);
  QFont font = item.font(column);
  font.setUnderline(true);
  item.setFont(column, font);
  item.setForeground(column, QGuiApplication::palette().link());
  item.setToolTip(column, QStringLiteral("Select window %1 in the tree").arg(Handle(window)));
}

}  // namespace

WindowPropertiesView::WindowPropertiesView(QWidget* parent, Desktop& desktop, std::function<void(HWND)> selectWindow)
    : QWidget(parent), desktop_(desktop), selectWindow_(std::move(selectWindow)) {
  setObjectName(QStringLiteral("WindowPropertiesView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  PropertiesTree = new QTreeWidget(this);
  PropertiesTree->setObjectName(QStringLiteral("PropertiesTree"));
  PropertiesTree->setAccessibleName(QStringLiteral("Properties"));
  PropertiesTree->setColumnCount(kColumns);
  PropertiesTree->setHeaderLabels(
      {QStringLiteral("Property"), QStringLiteral("Type"), QStringLiteral("Format"), QStringLiteral("Value")});
  PropertiesTree->setUniformRowHeights(false);
  PropertiesTree->setIconSize(QSize(32, 32));
  const QFontMetrics metrics(PropertiesTree->font());
  PropertiesTree->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 40, metrics.lineSpacing() * 12);
  CopyPropertiesButton = new QPushButton(QStringLiteral("Copy Properties"), this);
  CopyPropertiesButton->setObjectName(QStringLiteral("CopyPropertiesButton"));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(CopyPropertiesButton);
  column->addWidget(PropertiesTree, 1);
  column->addLayout(row);
  Connect(CopyPropertiesButton, &QPushButton::clicked, this, [this] { CopyPropertiesClick(); });
  if (const std::string absent = desktop_.Watcher().Absence(Watched::Properties); !absent.empty()) {
    ShowAbsent(*PropertiesTree, absent);
    ShowAbsent(*CopyPropertiesButton, absent);
  }
  Connect(PropertiesTree, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int col) { ItemClicked(item, col); });
  // Enter on a handle's row does what a click on the handle does.
  Connect(PropertiesTree, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item, int) { ItemClicked(item, kValue); });
}

WindowPropertiesView::~WindowPropertiesView() = default;

void WindowPropertiesView::ShowWindow(HWND window, HWND frame) {
  delete notifier_;
  notifier_ = nullptr;
  watch_.reset();
  shown_.clear();
  PropertiesTree->clear();
  if (window == 0) return;
  // Watching first, reading next: a change in between is heard, not lost.
  watch_ = desktop_.Watcher().WatchProperties(window, frame);
  if (!watch_) return;
  const std::vector<WindowPropertyList> lists = watch_->ReadAll();
  PropertiesTree->setUpdatesEnabled(false);
  for (const WindowPropertyList& list : lists) {
    auto* section = new QTreeWidgetItem(PropertiesTree);
    section->setData(kName, kSectionRole, list.window);
    section->setData(kName, kFrameRole, list.window != window);
    section->setFirstColumnSpanned(true);
    for (const WindowProperty& property : list.properties) {
      auto* item = new QTreeWidgetItem(section);
      Shown& shown = shown_[{list.window, property.name}];
      shown.item = item;
      shown.property = property;
      Fill(*item, property);
    }
    Caption(*section, list.exists);
    section->setExpanded(true);
  }
  for (int c = kName; c < kValue; ++c) PropertiesTree->resizeColumnToContents(c);
  PropertiesTree->setUpdatesEnabled(true);
  if (watch_->Descriptor() >= 0) {
    notifier_ = new QSocketNotifier(watch_->Descriptor(), QSocketNotifier::Read, this);
    Connect(notifier_, &QSocketNotifier::activated, this, [this] { Heard(); });
  }
  // What came before the notifier was there.
  Heard();
}

void WindowPropertiesView::Fill(QTreeWidgetItem& item, const WindowProperty& property) {
  const DecodedProperty d = DecodeProperty(property);
  qDeleteAll(item.takeChildren());
  item.setData(kName, kAtomRole, property.name);
  item.setText(kName, ShownText(d.name));
  item.setText(kType, ShownText(d.type));
  item.setText(kFormat, QString::number(d.format));
  QString value = ShownText(d.value);
  if (d.cut) value += QStringLiteral(" \u2026 (%1 bytes)").arg(Number(d.fullBytes));
  item.setText(kValue, value);
  // A value that named a window may name none now.
  item.setData(kValue, kWindowRole, QVariant());
  item.setFont(kValue, PropertiesTree->font());
  item.setData(kValue, Qt::ForegroundRole, QVariant());
  item.setToolTip(kValue, QString());
  for (const std::string& field : d.fields) {
    auto* child = new QTreeWidgetItem(&item);
    child->setText(kName, ShownText(field));
    child->setFirstColumnSpanned(true);
  }
  for (const Bitmap32& icon : d.icons) {
    auto* child = new QTreeWidgetItem(&item);
    const QImage image(reinterpret_cast<const uchar*>(icon.Bits()), icon.Width(), icon.Height(),
                       static_cast<qsizetype>(icon.Width()) * 4, QImage::Format_ARGB32);
    child->setIcon(kName, QIcon(QPixmap::fromImage(image.copy())));
    child->setText(kName, QStringLiteral("%1 x %2").arg(icon.Width()).arg(icon.Height()));
    child->setFirstColumnSpanned(true);
  }
  if (d.windows.size() == 1 && d.windows.front() != 0) MakeLink(item, kValue, d.windows.front());
  if (d.windows.size() > 1) {
    for (const HWND window : d.windows) {
      if (window == 0) continue;
      auto* child = new QTreeWidgetItem(&item);
      child->setText(kName, QStringLiteral("window %1").arg(Handle(window)));
      child->setFirstColumnSpanned(true);
      MakeLink(*child, kName, window);
    }
  }
}

void WindowPropertiesView::Heard() {
  if (!watch_) return;
  std::vector<PropertyChange> changes = watch_->Drain();
  // Reading them again took round trips, during which further notices may
  // have been read off the connection: the descriptor no longer tells of
  // those, so the loop is asked to look once more.
  if (!changes.empty()) Queue(this, [this] { Heard(); });
  std::vector<QTreeWidgetItem*> recount;
  for (PropertyChange& change : changes) {
    if (QTreeWidgetItem* section = SectionOf(change.window); section != nullptr) recount.push_back(section);
    const Key key{change.window, change.property.name};
    const auto it = shown_.find(key);
    if (change.deleted) {
      if (it != shown_.end()) {
        delete it->second.item;
        shown_.erase(it);
      }
      continue;
    }
    if (it != shown_.end()) {
      it->second.property = std::move(change.property);
      Fill(*it->second.item, it->second.property);
    } else {
      QTreeWidgetItem* section = SectionOf(change.window);
      if (section == nullptr) continue;
      // The server lists a new property first.
      auto* item = new QTreeWidgetItem();
      section->insertChild(0, item);
      Shown& shown = shown_[key];
      shown.item = item;
      shown.property = std::move(change.property);
      Fill(*item, shown.property);
    }
    Mark(key);
  }
  for (QTreeWidgetItem* section : recount) Caption(*section, true);
}

void WindowPropertiesView::Mark(const Key& key) {
  Shown& shown = shown_.at(key);
  const unsigned mark = ++shown.marks;
  const QBrush highlight(QColor(255, 232, 128));
  for (int c = 0; c < kColumns; ++c) shown.item->setBackground(c, highlight);
  shown.item->setData(kName, kMarkedRole, true);
  QueueAfter(this, std::chrono::milliseconds(kMarkMs), [this, key, mark] {
    const auto it = shown_.find(key);
    if (it == shown_.end() || it->second.marks != mark) return;
    for (int c = 0; c < kColumns; ++c) it->second.item->setBackground(c, QBrush());
    it->second.item->setData(kName, kMarkedRole, false);
  });
}

void WindowPropertiesView::Caption(QTreeWidgetItem& section, bool exists) {
  const QString what = section.data(kName, kFrameRole).toBool() ? QStringLiteral("Frame") : QStringLiteral("Window");
  const QString window = Handle(section.data(kName, kSectionRole).toUInt());
  section.setText(kName, exists ? QStringLiteral("%1 %2: %3 properties").arg(what, window).arg(section.childCount())
                                : QStringLiteral("%1 %2: no longer exists").arg(what, window));
}

bool WindowPropertiesView::Marked(const QTreeWidgetItem& item) { return item.data(kName, kMarkedRole).toBool(); }

QTreeWidgetItem* WindowPropertiesView::SectionOf(HWND window) const {
  for (int i = 0; i < PropertiesTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* section = PropertiesTree->topLevelItem(i);
    if (section->data(kName, kSectionRole).toUInt() == window) return section;
  }
  return nullptr;
}

QTreeWidgetItem* WindowPropertiesView::ItemOf(HWND window, const QString& name) const {
  QTreeWidgetItem* section = SectionOf(window);
  if (section == nullptr) return nullptr;
  for (int i = 0; i < section->childCount(); ++i) {
    if (section->child(i)->text(kName) == name) return section->child(i);
  }
  return nullptr;
}

QString WindowPropertiesView::PropertiesText(HWND window) const {
  QTreeWidgetItem* section = SectionOf(window);
  if (section == nullptr) return {};
  std::string text;
  for (int i = 0; i < section->childCount(); ++i) {
    const auto it = shown_.find({window, section->child(i)->data(kName, kAtomRole).toUInt()});
    if (it != shown_.end()) text += XpropText(it->second.property);
  }
  return QString::fromStdString(text);
}

void WindowPropertiesView::CopyPropertiesClick() {
  if (PropertiesTree->topLevelItemCount() == 0) return;
  QTreeWidgetItem* item = PropertiesTree->currentItem();
  while (item != nullptr && item->parent() != nullptr) item = item->parent();
  if (item == nullptr) item = PropertiesTree->topLevelItem(0);
  QGuiApplication::clipboard()->setText(PropertiesText(item->data(kName, kSectionRole).toUInt()));
}

void WindowPropertiesView::ItemClicked(QTreeWidgetItem* item, int column) {
  if (item == nullptr) return;
  QVariant window = item->data(column == kValue ? kValue : kName, kWindowRole);
  // A row of a handle alone: its whole width is the handle.
  if (!window.isValid() && item->isFirstColumnSpanned()) window = item->data(kName, kWindowRole);
  if (!window.isValid() || !selectWindow_) return;
  const auto handle = static_cast<HWND>(window.toUInt());
  // The selection shows the window anew, this view's rows among it: not
  // while the click is still being handled by one of them.
  Queue(this, [this, handle] { selectWindow_(handle); });
}

}  // namespace vitrine
