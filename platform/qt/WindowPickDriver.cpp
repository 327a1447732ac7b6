#include "platform/qt/WindowPickDriver.h"

#include <QSocketNotifier>

#include "platform/qt/Connect.h"

namespace vitrine {

WindowPickDriver::WindowPickDriver(std::unique_ptr<WindowPick> pick, Finished finished, QObject* parent)
    : QObject(parent), pick_(std::move(pick)), finished_(std::move(finished)) {
  if (pick_ && pick_->Descriptor() >= 0) {
    notifier_ = new QSocketNotifier(pick_->Descriptor(), QSocketNotifier::Read, this);
    Connect(notifier_, &QSocketNotifier::activated, this, [this] { Step(); });
  }
  // Events already read off the socket wake no notifier.
  Queue(this, [this] { Step(); });
}

WindowPickDriver::~WindowPickDriver() = default;

bool WindowPickDriver::Running() const { return pick_ && pick_->Current() == WindowPick::State::Running; }

void WindowPickDriver::Cancel() {
  finished_ = nullptr;
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  if (pick_) pick_->Cancel();
}

void WindowPickDriver::Step() {
  if (!finished_) return;
  const WindowPick::State state = pick_ ? pick_->Process() : WindowPick::State::Failed;
  if (state == WindowPick::State::Running) return;
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  // Run last: the handler may destroy this driver.
  const Finished finished = std::move(finished_);
  finished_ = nullptr;
  PickResult result;
  result.outcome = PickOutcome::Failed;
  if (pick_) result = pick_->Outcome();
  finished(result);
}

}  // namespace vitrine
