// The session module's entry point (WaylandSession.h): the command line
// asks the session bus through it, so that it loads QtDBus and the bus
// library only in a Wayland session.
#include <chrono>
#include <memory>
#include <string>

#include "platform/kwin/KWinDesktop.h"
#include "platform/kwin/WaylandSession.h"

extern "C" __attribute__((visibility("default"))) int VitrineKWinOnSessionBus(int boundMs) {
  return vitrine::kwin::KWinOnSessionBus(std::chrono::milliseconds(boundMs)) ? 1 : 0;
}

// The KWin desktop for the command line (KWinDesktop.h), joined to
// `xwayland`, which it takes over when it succeeds; `notice` hears the
// desktop's sentences for the user. The caller owns the result. Null, with
// `error` set and `xwayland` left as it was, when KWin cannot be joined.
extern "C" __attribute__((visibility("default"))) vitrine::Desktop* VitrineOpenKWinDesktop(
    std::unique_ptr<vitrine::Desktop>* xwayland, void (*notice)(const char* sentence), std::string* error) {
  vitrine::kwin::KWinDesktopOpening opening =
      vitrine::kwin::OpenKWinDesktop(*xwayland, [notice](const std::string& sentence) {
        if (notice != nullptr) notice(sentence.c_str());
      });
  if (!opening.desktop) *error = opening.error;
  return opening.desktop.release();
}
