#include "platform/qt/QtSaveDialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <filesystem>
#include <system_error>

#include "platform/qt/ErrorBox.h"

namespace vitrine {

namespace {

struct QtFilter {
  QString description;  // what the list shows
  QString nameFilter;   // what Qt is given
};

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// A pair as Qt takes it: the description, with the patterns in Qt's own
// trailing parentheses (hidden by the dialog). "*.*" means every file, as on
// the desktops the filter texts come from; here it would ask for a dot in
// the name.
QtFilter ToQt(const SaveDialogFilterPair& pair) {
  QStringList patterns;
  for (const std::string& pattern : pair.patterns) patterns << (pattern == "*.*" ? QStringLiteral("*") : Text(pattern));
  const QString description = Text(pair.description);
  return {description, description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The bytes of the path the dialog gave. Qt shows every name decoded as
// UTF-8, a byte that is none as U+FFFD, and gives the path so decoded: a
// file named in another encoding would be saved under another name. The
// last path, when accepted as the dialog opened on it (`shownAtOpen`),
// keeps its bytes; else each part of the path that is not on the disk as
// written is the one name in its folder that Qt shows so. A part that no
// name, or more than one, shows so is kept as written: the dialog cannot
// tell which was meant.
std::string PathBytes(const QString& chosen, const std::string& last, const QString& shownAtOpen) {
  if (!last.empty() && chosen == shownAtOpen) {
    // With what the dialog added to the name (the default extension).
    const QString lastName =
        QFile::decodeName(QByteArray::fromStdString(std::filesystem::path(last).filename().string()));
    const QString chosenName = chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    if (chosenName.startsWith(lastName)) return last + QFile::encodeName(chosenName.mid(lastName.size())).toStdString();
  }
  const std::string written = QFile::encodeName(chosen).toStdString();
  if (!chosen.contains(QChar::ReplacementCharacter) || Exists(written)) return written;
  std::string bytes;
  const QStringList parts = chosen.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) bytes += '/';
    const QString& part = parts[i];
    std::string partBytes = QFile::encodeName(part).toStdString();
    if (part.contains(QChar::ReplacementCharacter) && !Exists(bytes + partBytes)) {
      std::string found;
      int matches = 0;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(bytes.empty() ? "." : bytes, error)) {
        std::string name = entry.path().filename().string();
        if (QFile::decodeName(QByteArray::fromStdString(name)) == part && ++matches == 1) found = std::move(name);
      }
      if (matches == 1) partBytes = std::move(found);
    }
    bytes += partBytes;
  }
  return bytes;
}

}  // namespace

bool QtSaveDialog::Execute(SaveDialogProperties& properties) {
  QList<QtFilter> filters;
  QStringList nameFilters;
  for (const SaveDialogFilterPair& pair : ParseSaveDialogFilter(properties.Filter)) {
    filters << ToQt(pair);
    nameFilters << filters.back().nameFilter;
  }

  // Around the whole life of the dialog: its closing unblocks the program's
  // windows, and that is no activation of the main window.
  const PlatformDialogScope scope;
  QFileDialog dialog(owner_ != nullptr ? owner_ : QApplication::activeWindow());
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                    QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(nameFilters);
  dialog.setDefaultSuffix(Text(properties.DefaultExt));
  if (properties.FilterIndex >= 1 && properties.FilterIndex <= nameFilters.size()) {
    dialog.selectNameFilter(nameFilters[properties.FilterIndex - 1]);
  }
  // After the filter: choosing a filter renames the typed file's extension,
  // and the path accepted last is shown as it was.
  if (!properties.FileName.empty()) dialog.selectFile(Text(properties.FileName));
  const QStringList shownAtOpen = dialog.selectedFiles();

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  properties.FileName =
      PathBytes(files.first(), properties.FileName, shownAtOpen.isEmpty() ? QString() : shownAtOpen.first());
  // The dialog names the chosen pair by what it shows.
  const QString chosen = dialog.selectedNameFilter();
  for (qsizetype i = 0; i < filters.size(); ++i) {
    if (filters[i].description == chosen || filters[i].nameFilter == chosen) {
      properties.FilterIndex = static_cast<int>(i) + 1;
      break;
    }
  }
  return true;
}

}  // namespace vitrine
