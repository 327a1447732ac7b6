#include "grab/GrabCommand.h"

#include "grab/ClientAreaGrab.h"

namespace vitrine {

void GrabCommand(const GrabCommandParts& parts) {
  parts.notice.Hide();
  if (parts.selectedHandle == 0) return;
  GrabToView(parts.mainView, parts.selectedHandle, parts.pictures, parts.notice);
  // Also after a failed grab: the view is reset and the lens taken off.
  if (parts.showNormal) parts.showNormal();
  if (parts.renewLens) parts.renewLens(parts.mainView.Width() != 0 && parts.mainView.Height() != 0);
}

}  // namespace vitrine
