// vitrine-session-probe: says on standard output whether KWin is on the
// session bus ("1" or "0"). The program runs it with a bound and ends it
// when the bus keeps it waiting.
#include <unistd.h>

#include <QCoreApplication>

#include "platform/kwin/WaylandSession.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const char answer = vitrine::kwin::KWinOnSessionBus(vitrine::kwin::kSessionProbeBound) ? '1' : '0';
  const bool told = write(STDOUT_FILENO, &answer, 1) == 1;
  // Nothing to put away: the bus connection's teardown could only keep the
  // asker waiting.
  _exit(told ? 0 : 1);
}
