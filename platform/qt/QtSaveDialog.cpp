#include "platform/qt/QtSaveDialog.h"

#include <QApplication>
#include <QFileDialog>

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

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  properties.FileName = files.first().toStdString();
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
