// The KWin backend in a real headless KWin session (scripts/with-kwin): its
// window list against KWin's own answers and the clients the test started,
// and its pictures of native Wayland and Xwayland windows, pixel for pixel.

#include "platform/kwin/KWinSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/kwin/KWinIdentity.h"
#include "tests/platform/kwin/KWinControl.h"
#include "tests/support/Patterns.h"
#include "tests/support/StartedProgram.h"

namespace vitrine::kwin {
namespace {

using vitrine::testing::Pattern;
using vitrine::testing::StartedProgram;

using Client = vitrine::testing::PatternClient;

// Drawn from the bottom up: "covered" lies under "cover"; "half-off" has
// half of its width beyond the right edge of the 1280x800 screen,
// "off-screen" all of it.
constexpr std::array<Client, 7> kClients{{
    {"uncovered", "wayland", 200, 150, 1, 900, 60},
    {"covered", "wayland", 240, 180, 2, 100, 100},
    {"cover", "wayland", 200, 120, 3, 160, 160},
    {"half-off", "wayland", 240, 160, 4, 1280 - 120, 500},
    {"xwayland", "xcb", 180, 140, 5, 420, 450},
    {"minimised", "wayland", 100, 80, 6, 700, 300, true},
    {"off-screen", "wayland", 80, 60, 8, 1300, 200},
}};

// The session's clients, started once for every test of the binary that
// needs them and ended by the environment below.
class KWinDesktop : public ::testing::Test {
 public:
  static void EndClients() {
    for (StartedProgram* client : clients_) delete client;
    clients_.clear();
    delete session_;
    session_ = nullptr;
  }

 protected:
  void SetUp() override {
    if (session_ == nullptr) StartClients();
    ASSERT_EQ(clients_.size(), kClients.size()) << "the clients did not start";
  }

  static void StartClients() {
    session_ = KWinSession::Connect().release();
    ASSERT_NE(session_, nullptr);
    for (auto& client : vitrine::testing::StartPlacedClients({kClients.begin(), kClients.end()})) {
      clients_.push_back(client.release());
    }
  }

  static const KWinWindow* Find(const KWinWindowList& list, const std::string& caption) {
    for (const KWinWindow& window : list.Windows) {
      if (window.Caption == caption) return &window;
    }
    return nullptr;
  }

  static KWinSession* session_;
  static std::vector<StartedProgram*> clients_;
};

KWinSession* KWinDesktop::session_ = nullptr;
std::vector<StartedProgram*> KWinDesktop::clients_;

TEST_F(KWinDesktop, ListsEveryWindowAsKWinKnowsIt) {
  const KWinWindowList list = session_->ListWindows();
  ASSERT_TRUE(list) << list.Message;
  ASSERT_EQ(list.Windows.size(), kClients.size());
  for (std::size_t i = 0; i < kClients.size(); ++i) {
    const Client& client = kClients[i];
    SCOPED_TRACE(client.title);
    const KWinWindow* window = Find(list, client.title);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Pid, clients_[i]->Pid());
    EXPECT_FALSE(ShortIdentity(window->InternalId).empty()) << window->InternalId;
    EXPECT_EQ(window->Client, (ScreenRect{client.left, client.top, client.width, client.height}));
    EXPECT_EQ(window->Minimised, client.minimised);
    EXPECT_EQ(window->Shown, !client.minimised && client.left < 1280);
    EXPECT_EQ(window->Xwayland, std::string(client.platform) == "xcb");
    // KWin's own answer, by another of its interfaces.
    const auto info = vitrine::testing::KWinWindowInfo(window->InternalId);
    EXPECT_EQ(info.at("caption"), window->Caption);
    EXPECT_EQ(info.at("resourceClass"), window->ResourceClass);
    EXPECT_EQ(info.at("x"), std::to_string(window->Frame.Left));
    EXPECT_EQ(info.at("y"), std::to_string(window->Frame.Top));
    EXPECT_EQ(info.at("width"), std::to_string(window->Frame.Width));
    EXPECT_EQ(info.at("height"), std::to_string(window->Frame.Height));
  }
}

TEST_F(KWinDesktop, TheXwaylandWindowCarriesItsX11Id) {
  const KWinWindowList list = session_->ListWindows();
  ASSERT_TRUE(list) << list.Message;
  const KWinWindow* window = Find(list, "xwayland");
  ASSERT_NE(window, nullptr);
  // What the X server itself calls the window of that name.
  const auto seen = vitrine::testing::RunCapturing("/usr/bin/xwininfo", {"-name", "xwayland"});
  ASSERT_EQ(seen.status, 0) << seen.err;
  const std::size_t at = seen.out.find("Window id: ");
  ASSERT_NE(at, std::string::npos) << seen.out;
  EXPECT_EQ(window->X11Window, std::stoul(seen.out.substr(at + 11), nullptr, 16));
  for (const KWinWindow& other : list.Windows) {
    if (&other != window) {
      EXPECT_EQ(other.X11Window, 0u) << other.Caption;
    }
  }
}

class KWinPictures : public KWinDesktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(KWinPictures, AreTheClientAreaExactly) {
  const KWinWindowList list = session_->ListWindows();
  ASSERT_TRUE(list) << list.Message;
  const KWinWindow* window = Find(list, GetParam());
  ASSERT_NE(window, nullptr);
  const Client* client = nullptr;
  for (const Client& c : kClients) {
    if (GetParam() == std::string(c.title)) client = &c;
  }
  const Bitmap32 drawn = Pattern(client->width, client->height, client->seed);
  Bitmap32 picture;
  KWinCapture capture = session_->CaptureWindow(window->InternalId, picture);
  // Xwayland hands KWin an X window's pixels on its own schedule, and no
  // event tells when KWin's copy has caught up with what the client drew:
  // that window's copy is asked again, boundedly, until it has.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (GetParam() == std::string("xwayland") && capture && !(picture == drawn) &&
         std::chrono::steady_clock::now() < until) {
    capture = session_->CaptureWindow(window->InternalId, picture);
  }
  ASSERT_TRUE(capture) << capture.Message;
  EXPECT_TRUE(picture == drawn);
}

INSTANTIATE_TEST_SUITE_P(Windows, KWinPictures, ::testing::Values("uncovered", "covered", "half-off", "xwayland"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST_F(KWinDesktop, AMinimisedWindowIsNotShownWithinTheBound) {
  const KWinWindowList list = session_->ListWindows();
  ASSERT_TRUE(list) << list.Message;
  const KWinWindow* window = Find(list, "minimised");
  ASSERT_NE(window, nullptr);
  Bitmap32 picture(4, 4);
  const auto started = std::chrono::steady_clock::now();
  const KWinCapture capture = session_->CaptureWindow(window->InternalId, picture, std::chrono::milliseconds(500));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(capture.Failure, KWinFailure::NotShown) << capture.Message;
  EXPECT_TRUE(picture.Empty());
  // Never a hang: the bound, and not much more.
  EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST_F(KWinDesktop, AWindowThatIsNotThereIsGone) {
  Bitmap32 picture;
  const KWinCapture capture = session_->CaptureWindow("{00000000-1111-2222-3333-444444444444}", picture);
  EXPECT_EQ(capture.Failure, KWinFailure::Gone) << capture.Message;
}

TEST_F(KWinDesktop, TheShortIdentityNamesTheWindow) {
  const KWinWindowList list = session_->ListWindows();
  ASSERT_TRUE(list) << list.Message;
  for (const KWinWindow& window : list.Windows) {
    const auto identity = ParseIdentity(ShortIdentity(window.InternalId));
    ASSERT_TRUE(identity.has_value()) << window.InternalId;
    EXPECT_EQ(FindByIdentity(list.Windows, *identity), &window);
  }
}

// A KWin that takes every request and never answers, on a bus of the
// test's own: each request still ends by its bound.
class NeverAnswers : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

TEST(KWinStalled, EveryRequestEndsByItsBound) {
  // The forked daemon keeps what it was given as output open, so it tells
  // its pid through a file; it has forked once it listens.
  const std::string folder = std::getenv("XDG_RUNTIME_DIR");
  const std::string address = "unix:path=" + folder + "/stalled-bus";
  const std::string pidFile = folder + "/stalled-bus.pid";
  ASSERT_TRUE(vitrine::testing::RunToEnd({"/bin/sh", "-c",
                                          "exec dbus-daemon --session --fork --nosyslog --address=" + address +
                                              " --print-pid=3 3>" + pidFile + " >/dev/null 2>&1"}));
  std::FILE* written = std::fopen(pidFile.c_str(), "r");
  ASSERT_NE(written, nullptr);
  long daemonPid = 0;
  const int read = std::fscanf(written, "%ld", &daemonPid);
  std::fclose(written);
  ASSERT_EQ(read, 1);
  // Ended by its pid, and the test's own bus named again, on every way out.
  struct Restore {
    pid_t daemon;
    std::string previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ~Restore() {
      QDBusConnection::disconnectFromBus(QStringLiteral("fake-kwin"));
      setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
      kill(daemon, SIGTERM);
    }
  } restore{static_cast<pid_t>(daemonPid)};
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  {
    QDBusConnection fake = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-kwin"));
    ASSERT_TRUE(fake.isConnected());
    NeverAnswers never;
    ASSERT_TRUE(fake.registerService(QStringLiteral("org.kde.KWin")));
    ASSERT_TRUE(fake.registerService(QStringLiteral("org.kde.KWin.ScreenShot2")));
    ASSERT_TRUE(fake.registerVirtualObject(QStringLiteral("/"), &never, QDBusConnection::SubPath));
    auto session = KWinSession::Connect();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->HasKWin());
    const std::chrono::milliseconds bound(300);
    auto started_at = std::chrono::steady_clock::now();
    const KWinWindowList list = session->ListWindows(bound);
    EXPECT_EQ(list.Failure, KWinFailure::TimedOut) << list.Message;
    EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(2));
    Bitmap32 picture(4, 4);
    started_at = std::chrono::steady_clock::now();
    const KWinCapture capture = session->CaptureWindow("{00000000-1111-2222-3333-444444444444}", picture, bound);
    EXPECT_EQ(capture.Failure, KWinFailure::NotShown) << capture.Message;
    EXPECT_TRUE(picture.Empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(2));
    fake.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
  }
}

// Run in a session where no desktop entry grants this executable KWin's
// window pictures.
TEST(KWinRefusal, SaysHowToInstallTheEntry) {
  auto session = KWinSession::Connect();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->HasKWin());
  StartedProgram client(VITRINE_PATTERN_CLIENT, {"QT_QPA_PLATFORM=wayland", "VITRINE_PATTERN=refused;64;48;7"}, true);
  ASSERT_TRUE(client.NextLineStartingWith("shown").has_value());
  const KWinWindowList list = session->ListWindows();
  ASSERT_TRUE(list) << list.Message;
  ASSERT_EQ(list.Windows.size(), 1u);
  Bitmap32 picture;
  const KWinCapture capture = session->CaptureWindow(list.Windows[0].InternalId, picture);
  EXPECT_EQ(capture.Failure, KWinFailure::NotAuthorised) << capture.Message;
  EXPECT_TRUE(picture.Empty());
  EXPECT_NE(capture.Message.find("X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"), std::string::npos);
  EXPECT_NE(capture.Message.find("Exec=" + std::string(VITRINE_THIS_TEST)), std::string::npos) << capture.Message;
}

}  // namespace
}  // namespace vitrine::kwin

namespace {
class EndsClients : public ::testing::Environment {
 public:
  void TearDown() override { vitrine::kwin::KWinDesktop::EndClients(); }
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EndsClients);
  return RUN_ALL_TESTS();
}
