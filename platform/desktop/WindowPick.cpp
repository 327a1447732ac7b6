#include "platform/desktop/WindowPick.h"

namespace vitrine {

PickResult WindowPick::Outcome() const {
  PickResult result;
  switch (Current()) {
    case State::Picked:
      result.outcome = PickOutcome::Picked;
      result.picked = Result();
      break;
    case State::Failed:
      result.outcome = PickOutcome::Failed;
      break;
    case State::Running:
    case State::Cancelled:
      result.outcome = PickOutcome::Cancelled;
      break;
  }
  return result;
}

}  // namespace vitrine
