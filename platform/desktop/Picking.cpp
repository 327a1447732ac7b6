#include "platform/desktop/Picking.h"

#include <poll.h>

#include <cerrno>

namespace vitrine {

namespace {

PickResult Ended(PickOutcome outcome) {
  PickResult result;
  result.outcome = outcome;
  return result;
}

}  // namespace

PickResult RunPick(Picking& picking) {
  const std::unique_ptr<WindowPick> pick = picking.BeginPick(0, {});
  if (!pick) return Ended(PickOutcome::Unavailable);
  while (pick->Process() == WindowPick::State::Running) {
    pollfd fd{pick->Descriptor(), POLLIN, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) {
      pick->Cancel();
      return Ended(PickOutcome::Cancelled);
    }
  }
  return pick->Outcome();
}

}  // namespace vitrine
