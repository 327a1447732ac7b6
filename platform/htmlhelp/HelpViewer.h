#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <memory>

#include "platform/htmlhelp/ChmFile.h"
#include "platform/htmlhelp/SiteMap.h"

class QLabel;
class QListWidget;
class QSocketNotifier;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace vitrine {

// Shows the pages of a compiled help file: links between pages and the
// pictures in them are read from the file. Links that lead out of the file
// are not followed. A page beyond the bounds of PageBounds.h is a notice
// in its place, never laid out.
class ChmBrowser final : public QTextBrowser {
 public:
  ChmBrowser(const ChmFile& file, QWidget* parent);

  // The page at `path` inside the help file ("/index.html").
  void ShowPage(const std::string& path);
  // The address of a path inside the help file.
  static QUrl Address(const std::string& path);

  QVariant loadResource(int type, const QUrl& name) override;

 private:
  const ChmFile& file_;
};

// The help viewer: a window of its own, without owner and not modal, with
// the help file's table of contents and index beside its pages.
class HelpViewer final : public QWidget {
 public:
  // `file` may be null: the file could not be opened, and the viewer says
  // so in place of its pages.
  HelpViewer(std::unique_ptr<ChmFile> file, const QString& path);
  // The file as its reader reads it, while the program's event loop goes
  // on: the viewer takes the file once it is read, or says it cannot be
  // opened when the reading fails or takes longer than ChmReading::kTime.
  // `reading` may be null: the reader could not be started.
  HelpViewer(std::unique_ptr<ChmReading> reading, const QString& path);
  ~HelpViewer() override;

  enum class Pane { Contents, Index };
  // Shows the pane, and the first page when no page is shown yet; once the
  // file is read, when it is still being read.
  void Show(Pane pane);
  // The file is read: its pages, or the notice, are shown.
  bool Ready() const { return reading_ == nullptr; }

  const QString& Path() const { return path_; }
  ChmBrowser* Browser() const { return browser_; }

 private:
  explicit HelpViewer(const QString& path);
  // Makes the panes and the pages of `file`, or the notice when it is null.
  void Take(std::unique_ptr<ChmFile> file);
  void ReadMore();
  void FillContents(const std::vector<SiteMapEntry>& entries);

  std::unique_ptr<ChmReading> reading_;
  QSocketNotifier* readable_ = nullptr;
  QTimer* readingTime_ = nullptr;
  // Show() asked for while the file was being read.
  bool showWhenRead_ = false;
  Pane pane_ = Pane::Contents;

  std::unique_ptr<ChmFile> file_;
  QString path_;
  QTabWidget* panes_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QListWidget* index_ = nullptr;
  ChmBrowser* browser_ = nullptr;
};

}  // namespace vitrine
