#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <memory>

#include "platform/htmlhelp/ChmFile.h"
#include "platform/htmlhelp/SiteMap.h"

class QListWidget;
class QTabWidget;
class QTreeWidget;

namespace vitrine {

// Shows the pages of a compiled help file: links between pages and the
// pictures in them are read from the file. Links that lead out of the file
// are not followed.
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

  enum class Pane { Contents, Index };
  // Shows the pane, and the first page when no page is shown yet.
  void Show(Pane pane);

  const QString& Path() const { return path_; }
  ChmBrowser* Browser() const { return browser_; }

 private:
  void FillContents(const std::vector<SiteMapEntry>& entries);

  std::unique_ptr<ChmFile> file_;
  QString path_;
  QTabWidget* panes_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QListWidget* index_ = nullptr;
  ChmBrowser* browser_ = nullptr;
};

}  // namespace vitrine
