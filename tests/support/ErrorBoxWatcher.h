#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <vector>

namespace vitrine::testing {

// Watches the program's error boxes while it lives: records what each one
// showed and presses its OK button once the window manager has given it the
// focus, as a person reading it would. A box that never gets the focus
// fails the test and is closed after a bound, so that no test hangs on it.
class ErrorBoxWatcher final : public QObject {
 public:
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool okOnly = false;
  };

  ErrorBoxWatcher();
  ErrorBoxWatcher(const ErrorBoxWatcher&) = delete;
  ErrorBoxWatcher& operator=(const ErrorBoxWatcher&) = delete;
  ~ErrorBoxWatcher() override;

  // In the order they were shown.
  const std::vector<Box>& Boxes() const { return boxes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<Box> boxes_;
};

}  // namespace vitrine::testing
