#include "platform/qt/AbsentCommand.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

namespace vitrine {

void ShowAbsent(QAction& command, const std::string& reason) {
  const QString text = QString::fromStdString(reason);
  command.setEnabled(false);
  command.setToolTip(text);
  command.setStatusTip(text);
  // A menu shows no tool tips of its own accord.
  for (QObject* holder : command.associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(holder)) menu->setToolTipsVisible(true);
  }
}

void ShowAbsent(QWidget& command, const std::string& reason) {
  const QString text = QString::fromStdString(reason);
  command.setEnabled(false);
  command.setToolTip(text);
  command.setStatusTip(text);
}

}  // namespace vitrine
