// The session bus asked about KWin, for the probe program: apart from the
// choice, so that a program that links the choice alone loads no D-Bus
// library.
#include <memory>

#include "platform/kwin/KWinSession.h"
#include "platform/kwin/WaylandSession.h"

namespace vitrine::kwin {

bool KWinOnSessionBus(std::chrono::milliseconds bound) {
  const std::unique_ptr<KWinSession> session = KWinSession::Connect();
  return session && session->HasKWin(bound);
}

}  // namespace vitrine::kwin
