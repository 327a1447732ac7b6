// The session module's entry point (WaylandSession.h): the command line
// asks the session bus through it, so that it loads QtDBus and the bus
// library only in a Wayland session.
#include <chrono>

#include "platform/kwin/WaylandSession.h"

extern "C" __attribute__((visibility("default"))) int VitrineKWinOnSessionBus(int boundMs) {
  return vitrine::kwin::KWinOnSessionBus(std::chrono::milliseconds(boundMs)) ? 1 : 0;
}
