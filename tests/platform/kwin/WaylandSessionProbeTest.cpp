// The session bus asked about KWin at start, by the probe program in a
// process of its own: in a headless KWin session (scripts/with-kwin) it
// finds KWin; on buses of the test's own it finds none, and a bus that
// never answers holds it up for the bound alone.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/kwin/WaylandSession.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/StartedProgram.h"

namespace vitrine::kwin {
namespace {

// The session bus address of this process set for a scope, and put back
// after it.
class BusAddress {
 public:
  explicit BusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  BusAddress(const BusAddress&) = delete;
  BusAddress& operator=(const BusAddress&) = delete;
  ~BusAddress() {
    if (old_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> old_;
};

// A session bus of the test's own, with nothing on it; ended with the
// test.
class OwnBus {
 public:
  explicit OwnBus(const std::string& socket)
      : daemon_("dbus-daemon", {}, /*readOutput=*/true,
                {"--session", "--nofork", "--nosyslog", "--address=unix:path=" + socket, "--print-address=1"}) {
    // It prints its address once it listens.
    if (const std::optional<std::string> line = daemon_.NextLineStartingWith("unix:")) {
      address_ = line->substr(0, line->find('\n'));
    }
  }
  OwnBus(const OwnBus&) = delete;
  OwnBus& operator=(const OwnBus&) = delete;
  // A stopped daemon takes its end only once it runs again.
  ~OwnBus() {
    if (daemon_.Pid() > 0) kill(daemon_.Pid(), SIGCONT);
  }

  bool Ok() const { return daemon_.Pid() > 0 && !address_.empty(); }
  const std::string& Address() const { return address_; }
  // Stops the daemon: it keeps its socket and answers nothing, as a hung
  // bus does.
  void Stop() const { kill(daemon_.Pid(), SIGSTOP); }

 private:
  testing::StartedProgram daemon_;
  std::string address_;
};

TEST(WaylandSessionProbe, FindsKWinOnItsSessionBus) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under scripts/with-kwin";
  EXPECT_TRUE(AskKWinOnSessionBus(VITRINE_SESSION_PROBE));
}

TEST(WaylandSessionProbe, FindsNoKWinOnABusWithoutItOrOneThatDoesNotAnswer) {
  const testing::ScratchFolder folder;
  OwnBus bus(folder / "bus");
  ASSERT_TRUE(bus.Ok());
  {
    const BusAddress address(bus.Address());
    EXPECT_FALSE(AskKWinOnSessionBus(VITRINE_SESSION_PROBE)) << "a bus without KWin";
  }
  {
    const BusAddress address("unix:path=" + folder / "no-bus");
    EXPECT_FALSE(AskKWinOnSessionBus(VITRINE_SESSION_PROBE)) << "no bus at the address";
  }
  // Connecting waits for the daemon's greeting without end: the probe is
  // ended at the bound, so this returns.
  bus.Stop();
  {
    const BusAddress address(bus.Address());
    EXPECT_FALSE(AskKWinOnSessionBus(VITRINE_SESSION_PROBE, std::chrono::milliseconds(300))) << "a stopped bus";
  }
  EXPECT_FALSE(AskKWinOnSessionBus("vitrine-session-probe")) << "a probe named without its folder";
}

}  // namespace
}  // namespace vitrine::kwin
