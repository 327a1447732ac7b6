#include "platform/qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/base/Exceptions.h"

namespace vitrine {

namespace {

constexpr const char* kOpenPlatformDialogs = "vitrinePlatformDialogsOpen";

int OpenPlatformDialogs() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application != nullptr ? application->property(kOpenPlatformDialogs).toInt() : 0;
}

void CountPlatformDialogs(int change) {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->setProperty(kOpenPlatformDialogs, OpenPlatformDialogs() + change);
  }
}

}  // namespace

PlatformDialogScope::PlatformDialogScope() { CountPlatformDialogs(1); }

PlatformDialogScope::~PlatformDialogScope() { CountPlatformDialogs(-1); }

bool PlatformDialogScope::AnyOpen() { return OpenPlatformDialogs() > 0; }

void ShowErrorBox(const std::string& message) {
  const std::string title = ApplicationTitle(QCoreApplication::applicationFilePath().toStdString());
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromUtf8(ErrorBoxText(message).c_str()), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("ErrorBox"));
  // A message quotes file names and other outside text: shown as it is,
  // never read as markup.
  box.setTextFormat(Qt::PlainText);
  const PlatformDialogScope scope;
  box.exec();
}

void HandleException(const std::exception_ptr& failure) {
  // The box itself must not let a second failure escape into the event loop.
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      ShowErrorBox(e.what());
    } catch (...) {
      ShowErrorBox("Unknown failure");
    }
  } catch (...) {
  }
}

}  // namespace vitrine
