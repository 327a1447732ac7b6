// The KWin module's entry point (KWinDesktop.h): the command line opens
// the KWin desktop through it, so that it loads QtDBus and the bus library
// only on KWin's Wayland session.
#include <memory>
#include <string>

#include "platform/kwin/KWinDesktop.h"

// Joined to `xwayland`, which it takes over when it succeeds; `notice`
// hears the desktop's sentences for the user. Null, with `error` set and
// `xwayland` left as it was, when KWin cannot be joined.
extern "C" __attribute__((visibility("default"))) vitrine::Desktop* VitrineOpenKWinDesktop(
    std::unique_ptr<vitrine::Desktop>* xwayland, void (*notice)(const char* sentence), std::string* error) {
  vitrine::kwin::KWinDesktopOpening opening =
      vitrine::kwin::OpenKWinDesktop(*xwayland, [notice](const std::string& sentence) {
        if (notice != nullptr) notice(sentence.c_str());
      });
  if (!opening.desktop) *error = opening.error;
  return opening.desktop.release();
}
