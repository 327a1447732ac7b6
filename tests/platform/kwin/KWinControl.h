#pragma once

// The test's own hand on the KWin session it runs in, apart from the code
// under test: scripts run in KWin to move, raise and minimise windows, and
// KWin's own answer about a window (org.kde.KWin.getWindowInfo).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"

namespace vitrine::testing {

// Runs `body` as a KWin script; the script ends by calling done(text), whose
// text this gives back ("error: ..." when it threw, empty when no answer
// came within 10 s). The
// calling thread must run a Qt application object.
std::string RunKWinScript(const std::string& body);

// KWin's getWindowInfo for `internalId`: each key with its value as text.
std::map<std::string, std::string> KWinWindowInfo(const std::string& internalId);

// A pattern client of the session (tests/platform/kwin/PatternClient.cpp)
// and where the test puts it: its client area's top-left corner in screen
// pixels; `minimised` ones are minimised once placed.
struct PatternClient {
  const char* title;
  const char* platform;  // Qt's: "wayland" native, "xcb" through Xwayland
  int width;
  int height;
  int seed;
  int left;
  int top;
  bool minimised = false;
};

// Starts a client each, in order, and waits until each has shown its
// picture; then has KWin move each to its place, raise them in order (the
// last on top) and minimise the ones marked, and waits for KWin's word that
// it has. Empty when any of it failed.
std::vector<std::unique_ptr<StartedProgram>> StartPlacedClients(const std::vector<PatternClient>& clients);

}  // namespace vitrine::testing
