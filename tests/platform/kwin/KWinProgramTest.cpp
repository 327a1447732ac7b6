// The program's command line on a Plasma Wayland session
// (scripts/with-kwin): --list against KWin's own list, and --grab of native
// Wayland and Xwayland windows, named as --list names them, written to
// files and decoded by another program; a minimised window's message
// within the bound; and, in a session that does not grant the program
// KWin's window pictures, the refusal's message.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/kwin/KWinControl.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"
#include "tests/support/StartedProgram.h"

namespace vitrine::testing {
namespace {

// "covered" lies under "cover"; "half-off" has half of its width beyond the
// right edge of the 1280x800 screen.
const std::vector<PatternClient> kClients{
    {"uncovered", "wayland", 200, 150, 31, 40, 40}, {"covered", "wayland", 240, 180, 32, 300, 300},
    {"cover", "wayland", 200, 120, 33, 360, 360},   {"half-off", "wayland", 240, 160, 34, 1280 - 120, 500},
    {"xwayland", "xcb", 180, 140, 35, 700, 100},    {"minimised", "wayland", 100, 80, 36, 700, 600, true},
};

std::vector<std::unique_ptr<StartedProgram>>& Clients() {
  static std::vector<std::unique_ptr<StartedProgram>> clients;
  return clients;
}

// KWin's own list, by the test's own script.
struct Listed {
  std::string caption;
  long pid = 0;
  bool native = false;
  std::string uuid;  // KWin's internal id
  unsigned long x11 = 0;
};

std::vector<Listed> KWinsOwnList() {
  const std::string text = RunKWinScript(R"JS(
    var list = workspace.clientList(), out = [];
    for (var i = 0; i < list.length; i++) {
      var c = list[i];
      out.push({ caption: c.caption, pid: c.pid, uuid: String(c.internalId), x11: c.windowId ? c.windowId : 0 });
    }
    done(JSON.stringify(out));)JS");
  std::vector<Listed> listed;
  for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(text)).array()) {
    const QJsonObject o = value.toObject();
    Listed window;
    window.caption = o.value(QStringLiteral("caption")).toString().toStdString();
    window.pid = static_cast<long>(o.value(QStringLiteral("pid")).toDouble());
    window.uuid = o.value(QStringLiteral("uuid")).toString().toStdString();
    window.x11 = static_cast<unsigned long>(o.value(QStringLiteral("x11")).toDouble());
    window.native = window.x11 == 0;
    listed.push_back(window);
  }
  return listed;
}

// The name a native window goes by: the first group of KWin's uuid.
std::string NameOf(const Listed& window) { return "{" + window.uuid.substr(1, 8) + "}"; }

const Listed* Captioned(const std::vector<Listed>& listed, const std::string& caption) {
  for (const Listed& window : listed) {
    if (window.caption == caption) return &window;
  }
  return nullptr;
}

const PatternClient& ClientNamed(const std::string& title) {
  for (const PatternClient& client : kClients) {
    if (title == client.title) return client;
  }
  return kClients.front();
}

class KWinProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Clients().empty()) Clients() = StartPlacedClients(kClients);
    ASSERT_EQ(Clients().size(), kClients.size()) << "the clients did not start";
  }

  // The window as the command line names it: a native one by its name, an
  // X window by its handle.
  static std::string Word(const Listed& window) {
    if (window.native) return NameOf(window);
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window.x11);
    return text;
  }

  static std::string Folder() { return std::getenv("XDG_RUNTIME_DIR"); }
};

TEST_F(KWinProgram, ListsEveryWindowKWinListsWithItsTitleAndPid) {
  const CapturedRun run = RunCapturing(VITRINE_PROGRAM, {"--list", "--show-not-visible", "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
  const std::vector<Listed> listed = KWinsOwnList();
  ASSERT_GE(listed.size(), kClients.size());
  for (const Listed& window : listed) {
    SCOPED_TRACE(window.caption);
    std::optional<QJsonObject> row;
    for (const QJsonValue& value : rows) {
      if (value.toObject().value(QStringLiteral("title")).toString().toStdString() == window.caption) {
        row = value.toObject();
        break;
      }
    }
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(static_cast<long>(row->value(QStringLiteral("pid")).toDouble()), window.pid);
    if (window.native) {
      EXPECT_EQ(row->value(QStringLiteral("handle")).toString().toStdString(), NameOf(window));
      EXPECT_EQ(row->value(QStringLiteral("depth")).toInt(), 0);
      EXPECT_TRUE(row->value(QStringLiteral("parent")).isNull());
    }
  }
  // The tree as text names the shown ones by their titles, the minimised
  // one not.
  const CapturedRun tree = RunCapturing(VITRINE_PROGRAM, {"--list"});
  ASSERT_EQ(tree.status, 0) << tree.err;
  for (const PatternClient& client : kClients) {
    EXPECT_EQ(tree.out.find(std::string(client.title) + "\n") != std::string::npos, !client.minimised)
        << client.title << "\n"
        << tree.out;
  }
}

class KWinProgramGrab : public KWinProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(KWinProgramGrab, WritesTheClientAreaExactly) {
  const PatternClient& client = ClientNamed(GetParam());
  const std::vector<Listed> listed = KWinsOwnList();
  const Listed* window = Captioned(listed, client.title);
  ASSERT_NE(window, nullptr);
  const std::string file = Folder() + "/" + client.title + ".png";
  const CapturedRun run = RunCapturing(VITRINE_PROGRAM, {"--grab", Word(*window), "--output", file});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const DecodedPng decoded = DecodedByPillow(file);
  ASSERT_EQ(decoded.pixels.Width(), client.width);
  ASSERT_EQ(decoded.pixels.Height(), client.height);
  EXPECT_TRUE(decoded.pixels == Pattern(client.width, client.height, client.seed));
}

INSTANTIATE_TEST_SUITE_P(Windows, KWinProgramGrab, ::testing::Values("uncovered", "covered", "half-off", "xwayland"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST_F(KWinProgram, AMinimisedWindowIsNotShownWithinTheBound) {
  const std::vector<Listed> listed = KWinsOwnList();
  const Listed* window = Captioned(listed, "minimised");
  ASSERT_NE(window, nullptr);
  const auto started = std::chrono::steady_clock::now();
  const CapturedRun run =
      RunCapturing(VITRINE_PROGRAM, {"--grab", NameOf(*window), "--output", Folder() + "/minimised.png"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vitrine: window " + NameOf(*window) +
                         " is not shown (it or a window around it is unmapped), so it has no picture\n");
}

TEST_F(KWinProgram, InfoOfANativeWindowIsKWinsFacts) {
  const std::vector<Listed> listed = KWinsOwnList();
  const Listed* window = Captioned(listed, "uncovered");
  ASSERT_NE(window, nullptr);
  const CapturedRun run = RunCapturing(VITRINE_PROGRAM, {"--info", NameOf(*window)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Window: " + NameOf(*window) + " (", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Process id: " + std::to_string(window->pid) + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Size: 200 x 150 (client area, as grabbed)\n"), std::string::npos) << run.out;
  const CapturedRun json = RunCapturing(VITRINE_PROGRAM, {"--info", NameOf(*window), "--format=json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
  EXPECT_EQ(object.value(QStringLiteral("handle")).toString().toStdString(), NameOf(*window)) << json.out;
  EXPECT_EQ(object.value(QStringLiteral("title")).toString().toStdString(), "uncovered");
}

TEST_F(KWinProgram, ANativeWindowsEventsAreNotWatchedAndSaySo) {
  const std::vector<Listed> listed = KWinsOwnList();
  const Listed* window = Captioned(listed, "uncovered");
  ASSERT_NE(window, nullptr);
  const CapturedRun run = RunCapturing(VITRINE_PROGRAM, {"--watch", NameOf(*window)});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vitrine: this desktop cannot watch window " + NameOf(*window) + "\n");
}

TEST_F(KWinProgram, ANameNoWindowHasIsSaidSo) {
  const CapturedRun run = RunCapturing(VITRINE_PROGRAM, {"--grab", "{00000000}", "--output", Folder() + "/none.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vitrine: no window is named {00000000} (as --list names it)\n");
}

// Run in a session where no desktop entry grants the program KWin's window
// pictures.
TEST_F(KWinProgram, RefusedPicturesSayHowToInstallTheEntry) {
  const std::vector<Listed> listed = KWinsOwnList();
  const Listed* window = Captioned(listed, "uncovered");
  ASSERT_NE(window, nullptr);
  const CapturedRun run =
      RunCapturing(VITRINE_PROGRAM, {"--grab", NameOf(*window), "--output", Folder() + "/refused.png"});
  EXPECT_EQ(run.status, 1);
  const std::string program = VITRINE_PROGRAM;
  const std::string refusal = "KWin refuses window pictures to " + program;
  ASSERT_NE(run.err.find(refusal), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(refusal), run.err.rfind(refusal)) << "said once: " << run.err;
  EXPECT_NE(run.err.find("Exec=" + program), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"), std::string::npos);
}

}  // namespace
}  // namespace vitrine::testing

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  vitrine::testing::Clients().clear();
  return status;
}
