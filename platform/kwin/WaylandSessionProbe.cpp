// The session bus asked about KWin: apart from the choice, so that a
// program that links the choice alone loads no D-Bus library for it.
#include <QCoreApplication>
#include <clocale>
#include <memory>
#include <optional>
#include <string>

#include "platform/kwin/KWinSession.h"
#include "platform/kwin/WaylandSession.h"

namespace vitrine::kwin {

bool KWinOnSessionBus(std::chrono::milliseconds bound) {
  // The bus connection's thread runs an event loop, which needs the
  // application object: where there is none yet (the command line), the
  // probe holds one meanwhile. That one would leave the process in the
  // environment's locale, which the command line does not use: the locale
  // is put back.
  static int argc = 1;
  static char name[] = "vitrine";
  static char* argv[] = {name, nullptr};
  std::optional<QCoreApplication> own;
  std::string locale;
  if (QCoreApplication::instance() == nullptr) {
    locale = std::setlocale(LC_ALL, nullptr);
    own.emplace(argc, argv);
  }
  bool kwin = false;
  {
    const std::unique_ptr<KWinSession> session = KWinSession::Connect();
    kwin = session && session->HasKWin(bound);
  }
  if (own) {
    own.reset();
    std::setlocale(LC_ALL, locale.c_str());
  }
  return kwin;
}

SessionDesktop DetectSessionDesktop(std::chrono::milliseconds bound) {
  return SessionDesktopOfEnvironment([bound] { return KWinOnSessionBus(bound); });
}

}  // namespace vitrine::kwin
