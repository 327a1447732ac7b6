#include "app/Activation.h"

namespace vitrine {

bool ActivationTracker::FocusChanged(Focus focus, bool platformDialogOpen) {
  if (focus == Focus::Nobody || focus == Focus::PopupOrTip || platformDialogOpen) return false;
  const bool activated = focus == Focus::MainWindow && !mainHadFocus_;
  mainHadFocus_ = focus == Focus::MainWindow;
  return activated;
}

bool ActivationTracker::Unblocked(bool platformDialogOpen) {
  mainHadFocus_ = true;
  return !platformDialogOpen;
}

}  // namespace vitrine
