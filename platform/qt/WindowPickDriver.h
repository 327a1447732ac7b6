#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QObject>
#include <functional>
#include <memory>

#include "platform/desktop/WindowPick.h"

class QSocketNotifier;

namespace vitrine {

// Runs a pick from the form library's event loop: the program keeps
// painting while the user points, and the pick's server events are read as
// they come.
class WindowPickDriver final : public QObject {
  Q_OBJECT

 public:
  using Finished = std::function<void(const PickResult& result)>;

  // `finished` runs once, when the pick ends (also when it could not start),
  // from the event loop; the driver can be destroyed there.
  WindowPickDriver(std::unique_ptr<WindowPick> pick, Finished finished, QObject* parent = nullptr);
  ~WindowPickDriver() override;

  bool Running() const;
  // Ends the pick as cancelled; `finished` is not run.
  void Cancel();

 private:
  void Step();

  std::unique_ptr<WindowPick> pick_;
  Finished finished_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vitrine
