// `vitrine --info` and `vitrine --watch` on the real program: the
// properties held to `xprop -id`, the JSON to xwininfo and xprop, and the
// events of a window the test changes, in order, to the watch's end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::TestClient;
using WindowSpec = TestClient::WindowSpec;

testing::CapturedRun Shell(const std::string& command) { return testing::RunCapturing("/bin/sh", {"-c", command}); }

testing::CapturedRun Vitrine(std::vector<std::string> words) {
  return testing::RunCapturing(VITRINE_PROGRAM, std::move(words));
}

std::string Hex(HWND window) { return "0x" + HandleHex(window); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What xwininfo says of one window, by its field names.
std::map<std::string, std::string> Xwininfo(HWND window) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Lines(Shell("xwininfo -id " + std::to_string(window)).out)) {
    const auto colon = line.find(':');
    const auto first = line.find_first_not_of(' ');
    if (colon == std::string::npos || first >= colon) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(first, colon - first)] = value;
  }
  return fields;
}

std::string Xprop(HWND window) {
  const testing::CapturedRun run = Shell("xprop -id " + std::to_string(window));
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// xprop draws each icon of _NET_WM_ICON on lines of one tab, then blank
// lines; vitrine gives each icon's size alone. Those lines go, and
// nothing else.
std::vector<std::string> WithoutIconDrawings(const std::string& text) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(text)) {
    const bool drawing = line.size() >= 2 && line[0] == '\t' && line[1] != '\t' && !line.starts_with("\tIcon (");
    if (!drawing && !line.empty()) kept.push_back(line);
  }
  return kept;
}

// The lines of `text` after the line `heading`, up to the line `next` or
// the end.
std::vector<std::string> Block(const std::string& text, const std::string& heading, const std::string& next) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<std::string> block;
  auto line = std::find(lines.begin(), lines.end(), heading);
  EXPECT_NE(line, lines.end()) << "no line " << heading;
  if (line == lines.end()) return block;
  for (++line; line != lines.end() && *line != next; ++line) {
    if (!line->empty()) block.push_back(*line);
  }
  return block;
}

class ProgramInfoWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // xprop writes texts in the locale's encoding: UTF-8, as vitrine.
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_TRUE(client_.Ok());
  }

  // A managed window with properties of a few types, taken by the window
  // manager.
  xcb_window_t Inspected() {
    const xcb_window_t w = client_.Create(WindowSpec{.width = 130, .height = 70, .managed = true});
    client_.SetNetWmName(w, "Info target \xc3\xa9");
    client_.SetWmName(w, "Info target");
    const char wmClass[] = "infoinst\0InfoClass";
    Set(w, "WM_CLASS", "STRING", 8, wmClass, sizeof wmClass);
    EXPECT_TRUE(client_.MapManaged(w));
    const std::uint32_t cardinals[] = {0, 7, 4294967295u};
    Set(w, "VITRINE_TEST_CARDINALS", "CARDINAL", 32, cardinals, sizeof cardinals);
    const std::uint32_t atoms[] = {client_.Atom("PRIMARY"), client_.Atom("UTF8_STRING")};
    Set(w, "VITRINE_TEST_ATOMS", "ATOM", 32, atoms, sizeof atoms);
    Set(w, "VITRINE_TEST_WINDOW", "WINDOW", 32, &w, 4);
    Set(w, "VITRINE_TEST_TEXT", "UTF8_STRING", 8, "tab\there \"quoted\"", 17);
    EXPECT_TRUE(client_.Sync());
    return w;
  }

  void Set(xcb_window_t window, const char* name, const char* type, int format, const void* data, std::size_t bytes) {
    xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window, client_.Atom(name), client_.Atom(type),
                        static_cast<std::uint8_t>(format),
                        static_cast<std::uint32_t>(bytes / static_cast<std::size_t>(format / 8)), data);
  }

  // Until another client (the watch) listens to `window`'s visibility and
  // crossings, which this one never selects: each look a round trip.
  bool WaitForListener(xcb_window_t window) {
    const std::uint32_t wanted =
        XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(client_.get(), xcb_get_window_attributes(client_.get(), window), nullptr);
      if (a == nullptr) return false;
      const bool listened = (a->all_event_masks & wanted) == wanted;
      std::free(a);
      if (listened) return true;
    }
    ADD_FAILURE() << "no watch listened to the window";
    return false;
  }

  TestClient client_;
};

TEST_F(ProgramInfoWatch, InfoGivesTheDetailsThenThePropertiesAsXprop) {
  const xcb_window_t w = Inspected();
  const testing::CapturedRun run = Vitrine({"--info", Hex(w)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out).front(), "Window: " + std::to_string(w) + " ($" + HandleHex(w) + ", " + Hex(w) + ")");
  const HWND frame = client_.Parent(w);
  const std::string frameHeading = "Properties of its frame, window " + Hex(frame) + ":";
  EXPECT_EQ(Block(run.out, "Properties of window " + Hex(w) + ":", frameHeading), WithoutIconDrawings(Xprop(w)))
      << run.out;
  // The frame's list is last; a frame without properties has none.
  if (run.out.find(frameHeading) != std::string::npos || !Xprop(frame).empty()) {
    EXPECT_EQ(Block(run.out, frameHeading, "(the end)"), WithoutIconDrawings(Xprop(frame))) << run.out;
  }
}

TEST_F(ProgramInfoWatch, InfoAsJsonAgreesWithXwininfoAndXprop) {
  const xcb_window_t w = Inspected();
  const testing::CapturedRun run = Vitrine({"--info", std::to_string(w), "--format=json"});
  ASSERT_EQ(run.status, 0) << run.err;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
  const QJsonObject o = document.object();
  const auto info = Xwininfo(w);
  EXPECT_EQ(o["handle"].toString().toStdString(), Hex(w));
  EXPECT_TRUE(o["parent"].isNull()) << "a client in its frame is top-level";
  EXPECT_TRUE(o["mapped"].toBool());
  EXPECT_EQ(o["title"].toString().toStdString(), "Info target \xc3\xa9");
  EXPECT_EQ(o["class"].toString().toStdString(), "InfoClass");
  EXPECT_EQ(o["instance"].toString().toStdString(), "infoinst");
  EXPECT_EQ(std::to_string(o["geometry"]["x"].toInt()), info.at("Absolute upper-left X"));
  EXPECT_EQ(std::to_string(o["geometry"]["y"].toInt()), info.at("Absolute upper-left Y"));
  EXPECT_EQ(std::to_string(o["geometry"]["width"].toInt()), info.at("Width"));
  EXPECT_EQ(std::to_string(o["geometry"]["height"].toInt()), info.at("Height"));
  EXPECT_EQ(o["frame"].toString().toStdString(), Hex(client_.Parent(w)));
  // Each property where xprop has it, its value as xprop's text after
  // "NAME(TYPE)" and its separator (" = ", ": ", or ":" and a line end for
  // the forms on lines of their own), in xprop's order.
  std::string xprop = "\n";
  std::vector<std::string> xpropNames;
  for (const std::string& line : WithoutIconDrawings(Xprop(w))) {
    xprop += line + "\n";
    if (!line.starts_with('\t')) xpropNames.push_back(line.substr(0, line.find('(')));
  }
  std::vector<std::string> names;
  for (const QJsonValue property : o["properties"].toArray()) {
    const std::string name = property["name"].toString().toStdString();
    names.push_back(name);
    const std::string head = "\n" + name + "(" + property["type"].toString().toStdString() + ")";
    const std::string value = property["value"].toString().toStdString() + "\n";
    EXPECT_TRUE(xprop.find(head + " = " + value) != std::string::npos ||
                xprop.find(head + ": " + value) != std::string::npos ||
                xprop.find(head + ":\n" + value) != std::string::npos)
        << head << " " << value;
    const int format = property["format"].toInt();
    EXPECT_TRUE(format == 8 || format == 16 || format == 32) << name;
  }
  EXPECT_EQ(names, xpropNames);
  EXPECT_TRUE(o["frameProperties"].isArray());
}

TEST_F(ProgramInfoWatch, AWindowThatDoesNotExistFails) {
  const xcb_window_t gone = client_.Create(WindowSpec{});
  client_.Destroy(gone);
  ASSERT_TRUE(client_.Sync());
  for (const char* mode : {"--info", "--watch"}) {
    const testing::CapturedRun run = Vitrine({mode, Hex(gone)});
    EXPECT_EQ(run.status, 1) << mode;
    EXPECT_EQ(run.err, "vitrine: window " + Hex(gone) + " does not exist\n") << mode;
    EXPECT_EQ(run.out, "") << mode;
  }
}

// One line's event name and its text, in either format.
struct WatchedLine {
  std::string kind;
  std::string text;
};

struct WatchCase {
  const char* name;
  bool jsonl;
};

void PrintTo(const WatchCase& row, std::ostream* out) { *out << row.name; }

class ProgramWatch : public ProgramInfoWatch, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(ProgramWatch, TellsTheChangesInOrderToTheWindowsEnd) {
  const xcb_window_t w = client_.Create(WindowSpec{.x = 40, .y = 40, .width = 60, .height = 40});
  client_.SetNetWmName(w, "Watch target");
  ASSERT_TRUE(client_.MapAndWait(w));
  std::vector<std::string> arguments{"--watch", Hex(w)};
  if (GetParam().jsonl) arguments.emplace_back("--format=jsonl");
  testing::StartedProgram watch(VITRINE_PROGRAM, {}, /*readOutput=*/true, arguments);
  ASSERT_GT(watch.Pid(), 0);
  ASSERT_TRUE(WaitForListener(w));

  Set(w, "VITRINE_TEST_STEP", "STRING", 8, "one", 3);
  ASSERT_TRUE(client_.UnmapAndWait(w));
  ASSERT_TRUE(client_.MapAndWait(w));
  client_.Destroy(w);
  ASSERT_TRUE(client_.Sync());

  std::vector<WatchedLine> lines;
  while (const std::optional<std::string> line = watch.NextLineStartingWith("")) {
    ASSERT_TRUE(line->ends_with('\n'));
    const std::string bare = line->substr(0, line->size() - 1);
    if (GetParam().jsonl) {
      QJsonParseError error{};
      const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(bare), &error).object();
      ASSERT_EQ(error.error, QJsonParseError::NoError) << bare;
      EXPECT_EQ(o["window"].toString().toStdString(), Hex(w)) << bare;
      EXPECT_EQ(o["caption"].toString(), QStringLiteral("Watch target")) << bare;
      EXPECT_TRUE(o["time"].isDouble()) << bare;
      lines.push_back({o["kind"].toString().toStdString(), o["text"].toString().toStdString()});
    } else {
      const std::string head = Hex(w) + " \"Watch target\"  ";
      const std::size_t at = bare.find(head);
      ASSERT_NE(at, std::string::npos) << bare;
      EXPECT_NE(bare.find(" ms  "), std::string::npos) << bare;
      const std::string text = bare.substr(at + head.size());
      lines.push_back({text.substr(0, text.find(' ')), text});
    }
  }
  int status = -1;
  ASSERT_TRUE(watch.WaitForEnd(status, 10000));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The test's own changes, in order, among whatever else the server told.
  std::vector<std::string> told;
  for (const WatchedLine& line : lines) {
    if (line.kind == "PropertyNotify" && line.text.find("(VITRINE_TEST_STEP)") == std::string::npos) continue;
    if (line.kind == "PropertyNotify" || line.kind == "UnmapNotify" || line.kind == "MapNotify" ||
        line.kind == "DestroyNotify") {
      told.push_back(line.kind);
    }
  }
  // A window destroyed while mapped is unmapped first.
  EXPECT_EQ(told,
            (std::vector<std::string>{"PropertyNotify", "UnmapNotify", "MapNotify", "UnmapNotify", "DestroyNotify"}));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "the window was destroyed: watch ended");
  if (GetParam().jsonl) {
    EXPECT_EQ(lines.back().kind, "WatchEnded");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgramWatch, ::testing::Values(WatchCase{"Text", false}, WatchCase{"Jsonl", true}),
                         [](const ::testing::TestParamInfo<WatchCase>& row) { return std::string(row.param.name); });

TEST_F(ProgramInfoWatch, WithChildrenASubwindowsStructureIsTold) {
  const xcb_window_t w = client_.Create(WindowSpec{.x = 10, .y = 10, .width = 80, .height = 60});
  ASSERT_TRUE(client_.MapAndWait(w));
  testing::StartedProgram watch(VITRINE_PROGRAM, {}, /*readOutput=*/true,
                                {"--watch", Hex(w), "--children", "--format=jsonl"});
  ASSERT_GT(watch.Pid(), 0);
  ASSERT_TRUE(WaitForListener(w));
  const xcb_window_t child = client_.Create(WindowSpec{.x = 5, .y = 5, .width = 20, .height = 10, .parent = w});
  client_.Destroy(w);
  ASSERT_TRUE(client_.Sync());
  std::vector<std::string> told;
  while (const std::optional<std::string> line = watch.NextLineStartingWith("")) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(*line)).object();
    if (o["window"].toString().toStdString() == Hex(child)) told.push_back(o["kind"].toString().toStdString());
  }
  // Made and then destroyed with its parent, the child first.
  EXPECT_EQ(told, (std::vector<std::string>{"CreateNotify", "DestroyNotify"}));
  int status = -1;
  ASSERT_TRUE(watch.WaitForEnd(status, 10000));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ProgramInfoWatch, AStoppedWatchEndsQuietly) {
  for (const int signal : {SIGINT, SIGTERM}) {
    // A window of its own each: the last watch's listening may outlive it
    // for a moment on the server.
    const xcb_window_t w = client_.Create(WindowSpec{.width = 30, .height = 20});
    ASSERT_TRUE(client_.MapAndWait(w));
    testing::StartedProgram watch(VITRINE_PROGRAM, {}, /*readOutput=*/true, {"--watch", Hex(w)});
    ASSERT_GT(watch.Pid(), 0);
    ASSERT_TRUE(WaitForListener(w));
    kill(watch.Pid(), signal);
    int status = -1;
    ASSERT_TRUE(watch.WaitForEnd(status, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << ": " << status;
  }
}

}  // namespace
}  // namespace vitrine
