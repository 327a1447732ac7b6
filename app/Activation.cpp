#include "app/Activation.h"

namespace vitrine {

bool ActivationTracker::FocusChanged(Focus focus, bool platformDialogOpen) {
  if (focus == Focus::Nobody || focus == Focus::PopupOrTip || platformDialogOpen) return false;
  const bool activated = focus == Focus::MainWindow && !mainHadFocus_;
  mainHadFocus_ = focus == Focus::MainWindow;
  everActivated_ = everActivated_ || activated;
  return activated;
}

bool ActivationTracker::Shown() {
  if (everActivated_) return false;
  mainHadFocus_ = true;
  everActivated_ = true;
  return true;
}

bool ActivationTracker::Unblocked(bool platformDialogOpen) {
  mainHadFocus_ = true;
  everActivated_ = everActivated_ || !platformDialogOpen;
  return !platformDialogOpen;
}

}  // namespace vitrine
