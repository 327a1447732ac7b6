#pragma once

// The test's own hand on the KWin session it runs in, apart from the code
// under test: scripts run in KWin to move, raise and minimise windows, and
// KWin's own answer about a window (org.kde.KWin.getWindowInfo).

#include <map>
#include <string>

namespace vitrine::testing {

// Runs `body` as a KWin script; the script ends by calling done(text), whose
// text this gives back ("error: ..." when it threw, empty when no answer
// came within 10 s). The
// calling thread must run a Qt application object.
std::string RunKWinScript(const std::string& body);

// KWin's getWindowInfo for `internalId`: each key with its value as text.
std::map<std::string, std::string> KWinWindowInfo(const std::string& internalId);

}  // namespace vitrine::testing
