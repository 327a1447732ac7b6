#include "platform/htmlhelp/HelpViewer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "platform/htmlhelp/PageBounds.h"
#include "platform/qt/Connect.h"

namespace vitrine {

namespace {

constexpr const char* kScheme = "chm";
constexpr int kPathRole = Qt::UserRole;

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Sitemap paths are relative to the top of the file.
std::string Absolute(const std::string& local) {
  std::string path = local;
  if (const std::size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
  return !path.empty() && path.front() == '/' ? path : "/" + path;
}

std::string Fragment(const std::string& local) {
  const std::size_t hash = local.find('#');
  return hash == std::string::npos ? std::string() : local.substr(hash + 1);
}

}  // namespace

ChmBrowser::ChmBrowser(const ChmFile& file, QWidget* parent) : QTextBrowser(parent), file_(file) {
  setObjectName(QStringLiteral("HelpPage"));
  setOpenLinks(false);
  Connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    const QUrl target = source().resolved(link);
    if (target.scheme() == QLatin1String(kScheme)) setSource(target);
  });
}

QUrl ChmBrowser::Address(const std::string& path) {
  QUrl url;
  url.setScheme(QLatin1String(kScheme));
  url.setPath(Q(Absolute(path)));
  return url;
}

void ChmBrowser::ShowPage(const std::string& path) {
  QUrl url = Address(path);
  if (const std::string fragment = Fragment(path); !fragment.empty()) url.setFragment(Q(fragment));
  setSource(url);
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name) {
  if (name.scheme() != QLatin1String(kScheme)) return {};
  const std::optional<std::string> bytes = file_.Read(name.path().toStdString());
  if (!bytes) return {};
  if (type == QTextDocument::ImageResource) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
  }
  if (type == QTextDocument::HtmlResource) {
    if (const std::optional<std::string> why = PageBeyondBounds(*bytes)) {
      return QStringLiteral("<html><body><h1>Page not shown</h1><p>The page %1 is not shown: %2.</p></body></html>")
          .arg(name.path().toHtmlEscaped(), Q(*why).toHtmlEscaped());
    }
    return Q(*bytes);
  }
  return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

HelpViewer::HelpViewer(const QString& path) : path_(path) {
  setObjectName(QStringLiteral("HelpViewer"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Not tied to the program's windows, yet no reason for the program to
  // go on running once its main window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Help"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
}

HelpViewer::HelpViewer(std::unique_ptr<ChmFile> file, const QString& path) : HelpViewer(path) { Take(std::move(file)); }

HelpViewer::HelpViewer(std::unique_ptr<ChmReading> reading, const QString& path) : HelpViewer(path) {
  if (!reading) {
    Take(nullptr);
    return;
  }
  reading_ = std::move(reading);
  readable_ = new QSocketNotifier(reading_->Output(), QSocketNotifier::Read, this);
  Connect(readable_, &QSocketNotifier::activated, this, [this] { ReadMore(); });
  readingTime_ = new QTimer(this);
  readingTime_->setSingleShot(true);
  Connect(readingTime_, &QTimer::timeout, this, [this] {
    // A reader that spins or stopped: it is ended, and the file cannot be
    // read.
    delete readable_;
    readable_ = nullptr;
    reading_.reset();
    Take(nullptr);
  });
  readingTime_->start(ChmReading::kTime);
  // The program may end while the reader works: the reader goes with it.
  Connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    delete readable_;
    readable_ = nullptr;
    reading_.reset();
  });
}

HelpViewer::~HelpViewer() {
  // The notifier watches the reader's descriptor, which the reading closes.
  delete readable_;
}

void HelpViewer::ReadMore() {
  if (!reading_ || !reading_->Read()) return;
  delete readable_;
  readable_ = nullptr;
  delete readingTime_;
  readingTime_ = nullptr;
  std::unique_ptr<ChmFile> file = reading_->Finish();
  reading_.reset();
  Take(std::move(file));
}

void HelpViewer::Take(std::unique_ptr<ChmFile> file) {
  file_ = std::move(file);
  auto* row = static_cast<QHBoxLayout*>(layout());
  if (!file_) {
    auto* message = new QLabel(QStringLiteral("The help file \"%1\" cannot be opened.").arg(path_), this);
    message->setObjectName(QStringLiteral("HelpFileMissing"));
    message->setTextFormat(Qt::PlainText);
    row->addWidget(message);
    if (showWhenRead_) Show(pane_);
    return;
  }
  const ChmFile::Description& description = file_->Describe();
  setWindowTitle(description.title.empty() ? QStringLiteral("Help") : Q(description.title));

  auto* splitter = new QSplitter(this);
  row->addWidget(splitter);
  panes_ = new QTabWidget(splitter);
  contents_ = new QTreeWidget(panes_);
  contents_->setObjectName(QStringLiteral("HelpContents"));
  contents_->setHeaderHidden(true);
  index_ = new QListWidget(panes_);
  index_->setObjectName(QStringLiteral("HelpIndex"));
  panes_->addTab(contents_, QStringLiteral("Contents"));
  panes_->addTab(index_, QStringLiteral("Index"));
  browser_ = new ChmBrowser(*file_, splitter);
  splitter->addWidget(panes_);
  splitter->addWidget(browser_);
  splitter->setStretchFactor(1, 1);

  if (const auto hhc = file_->Read(description.contentsFile); hhc && !description.contentsFile.empty()) {
    FillContents(ParseSiteMap(*hhc));
    contents_->expandAll();
  }
  if (const auto hhk = file_->Read(description.indexFile); hhk && !description.indexFile.empty()) {
    // All rows in one insertion: one at a time, each makes the list view
    // look at the rows it has, and a long index takes minutes.
    const std::vector<SiteMapEntry> keywords = ParseSiteMap(*hhk);
    QStringList names;
    names.reserve(static_cast<qsizetype>(keywords.size()));
    for (const SiteMapEntry& entry : keywords) names.append(Q(entry.name));
    index_->addItems(names);
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      index_->item(static_cast<int>(i))->setData(kPathRole, Q(keywords[i].local));
    }
  }
  const auto open = [this](const QVariant& local) {
    if (!local.toString().isEmpty()) browser_->ShowPage(local.toString().toStdString());
  };
  Connect(contents_, &QTreeWidget::itemClicked, this,
          [open](QTreeWidgetItem* item, int) { open(item->data(0, kPathRole)); });
  Connect(index_, &QListWidget::itemClicked, this, [open](QListWidgetItem* item) { open(item->data(kPathRole)); });

  resize(900, 600);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  if (showWhenRead_) Show(pane_);
}

void HelpViewer::FillContents(const std::vector<SiteMapEntry>& entries) {
  // Items are made apart from the tree and handed to it at once, walking
  // the entries with a stack of our own: each entry's item goes under the
  // item of the list it is in.
  struct Level {
    const std::vector<SiteMapEntry>* entries;
    std::size_t next;
    QTreeWidgetItem* parent;  // null at the top
  };
  QList<QTreeWidgetItem*> top;
  std::vector<Level> stack{{&entries, 0, nullptr}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entries->size()) {
      stack.pop_back();
      continue;
    }
    const SiteMapEntry& entry = (*level.entries)[level.next++];
    auto* item = new QTreeWidgetItem();
    item->setText(0, Q(entry.name));
    item->setData(0, kPathRole, Q(entry.local));
    if (level.parent != nullptr) {
      level.parent->addChild(item);
    } else {
      top.append(item);
    }
    if (!entry.children.empty()) stack.push_back({&entry.children, 0, item});
  }
  contents_->addTopLevelItems(top);
}

void HelpViewer::Show(Pane pane) {
  if (!Ready()) {
    showWhenRead_ = true;
    pane_ = pane;
    return;
  }
  if (panes_ != nullptr) panes_->setCurrentIndex(pane == Pane::Contents ? 0 : 1);
  if (browser_ != nullptr && browser_->source().isEmpty()) {
    const ChmFile::Description& description = file_->Describe();
    std::string first = description.defaultTopic;
    if (first.empty() && contents_->topLevelItemCount() > 0) {
      first = contents_->topLevelItem(0)->data(0, kPathRole).toString().toStdString();
    }
    if (!first.empty()) browser_->ShowPage(first);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace vitrine
