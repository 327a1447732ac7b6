// `vitrine --list` for scripts, on the real program: the JSON read by jq,
// the parents of the tsv and JSON formats, and the filters, each held to
// what the X tools (xwininfo, xprop, xdotool) say of the same windows.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "inventory/WindowFinder.h"
#include "tests/support/ExportFiles.h"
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

// The parts between separators, empty ones kept; no part after a final
// separator (a text's last line end).
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
    if (end + 1 == text.size() && separator != '\n') parts.emplace_back();
  }
  return parts;
}

HWND Handle(const std::string& word) {
  const std::optional<HWND> handle = ParseHandle(word);
  EXPECT_TRUE(handle) << "'" << word << "' is no handle";
  return handle.value_or(0);
}

// Every window below the root with its parent, from `xwininfo -root
// -tree`, whose lines are indented three more for each level.
struct XTree {
  HWND root = 0;
  std::map<HWND, HWND> parent;
};
XTree XwininfoTree() {
  XTree tree;
  const testing::CapturedRun run = Shell("xwininfo -root -tree");
  EXPECT_EQ(run.status, 0);
  std::vector<std::pair<std::size_t, HWND>> open;  // indent, window
  for (const std::string& line : Split(run.out, '\n')) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line.compare(indent, 2, "0x") != 0) {
      if (const auto at = line.find("Root window id: "); at != std::string::npos) {
        tree.root = Handle(line.substr(at + 16, line.find(' ', at + 16) - at - 16));
      }
      continue;
    }
    const HWND window = Handle(line.substr(indent, line.find(' ', indent) - indent));
    while (!open.empty() && open.back().first >= indent) open.pop_back();
    tree.parent[window] = open.empty() ? tree.root : open.back().second;
    open.emplace_back(indent, window);
  }
  EXPECT_NE(tree.root, 0u);
  return tree;
}

// What xwininfo says of one window, by its field names.
std::map<std::string, std::string> Xwininfo(HWND window) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : Split(Shell("xwininfo -id " + std::to_string(window)).out, '\n')) {
    const auto colon = line.find(':');
    const auto first = line.find_first_not_of(' ');
    if (colon == std::string::npos || first >= colon) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    fields[line.substr(first, colon - first)] = value;
  }
  return fields;
}

// The value xprop gives a property on its first line (`"a", "b"` of
// `WM_CLASS(STRING) = "a", "b"`); none when the window has no such
// property.
std::optional<std::string> Xprop(HWND window, const std::string& property) {
  const std::string out = Shell("xprop -id " + std::to_string(window) + " " + property).out;
  if (!out.starts_with(property + "(")) return std::nullopt;
  const std::string line = out.substr(0, out.find('\n'));
  const auto equals = line.find(" = ");
  return equals == std::string::npos ? std::string() : line.substr(equals + 3);
}

class ProgramListFormats : public ::testing::Test {
 protected:
  // Below the listed "Formats plain" in the stacking order, an untitled
  // window holds "Formats orphan": the tree puts the orphan under the
  // plain window, its parent is the untitled one.
  void SetUp() override {
    orphanTop_ = client_.Create(WindowSpec{.x = 700, .y = 30, .width = 60, .height = 50});
    orphan_ = Titled(client_.Create(WindowSpec{.x = 5, .y = 6, .width = 20, .height = 20, .parent = orphanTop_}),
                     "Formats orphan");
    plain_ = Titled(client_.Create(WindowSpec{.x = 30, .y = 40, .width = 220, .height = 150, .borderWidth = 2}),
                    "Formats plain");
    child_ = Titled(client_.Create(WindowSpec{.x = 10, .y = 12, .width = 50, .height = 40, .parent = plain_}),
                    "Formats child");
    hidden_ = Titled(client_.Create(WindowSpec{.x = 70, .y = 12, .width = 30, .height = 20, .parent = plain_}),
                     "Formats hidden");
    managed_ = Titled(client_.Create(WindowSpec{.x = 300, .y = 250, .width = 160, .height = 120, .managed = true}),
                      "Formats managed");
    xcb_connection_t* c = client_.get();
    const char wmClass[] = "fmtinst\0FmtClass";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, managed_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, managed_, client_.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    for (const xcb_window_t w : {orphan_, child_}) client_.Map(w);
    ASSERT_TRUE(client_.MapAndWait(orphanTop_));
    ASSERT_TRUE(client_.MapAndWait(plain_));
    ASSERT_TRUE(client_.MapManaged(managed_));
    ASSERT_TRUE(client_.Sync());
  }

  // Titled as programs do, in both properties, so that every tool reads it.
  xcb_window_t Titled(xcb_window_t window, const std::string& title) {
    client_.SetNetWmName(window, title);
    client_.SetWmName(window, title);
    return window;
  }

  // Whether the X tools call `window` top-level: the root's child, or the
  // client (WM_STATE) inside the window manager's frame.
  static bool TopLevel(const XTree& x, HWND window) {
    return x.parent.at(window) == x.root || Xprop(window, "WM_STATE");
  }

  TestClient client_;
  xcb_window_t orphanTop_ = 0, orphan_ = 0, plain_ = 0, child_ = 0, hidden_ = 0, managed_ = 0;
};

TEST_F(ProgramListFormats, JsonReadByJqAgreesWithXwininfoAndXprop) {
  const testing::CapturedRun list = Vitrine({"--list", "--format=json", "--show-not-visible"});
  ASSERT_EQ(list.status, 0) << list.err;
  const testing::ScratchFolder folder;
  testing::WriteBytes(folder / "list.json", list.out);
  const testing::CapturedRun jq = Shell(
      "jq -r '.[] | [.handle, (.parent // \"0\"), .depth, .mapped, .title, .class, .instance, (.pid // \"-\"), "
      ".geometry.x, .geometry.y, .geometry.width, .geometry.height, (.frame // \"0\")] | @tsv' '" +
      folder / "list.json" + "'");
  ASSERT_EQ(jq.status, 0) << jq.err << list.out;
  const XTree x = XwininfoTree();
  std::map<HWND, std::vector<std::string>> rows;
  for (const std::string& line : Split(jq.out, '\n')) {
    const std::vector<std::string> f = Split(line, '\t');
    ASSERT_EQ(f.size(), 13u) << line;
    ASSERT_TRUE(f[0].starts_with("0x") && (f[1] == "0" || f[1].starts_with("0x"))) << "handles as 0x...: " << line;
    const HWND window = Handle(f[0]);
    rows[window] = f;
    SCOPED_TRACE(line);
    ASSERT_EQ(x.parent.count(window), 1u) << "xwininfo knows no such window";
    // The window's own parent; none for a top-level window.
    if (f[1] == "0") {
      EXPECT_TRUE(TopLevel(x, window));
    } else {
      EXPECT_EQ(Handle(f[1]), x.parent.at(window));
    }
    const auto info = Xwininfo(window);
    EXPECT_EQ(f[3], info.at("Map State") == "IsViewable" ? "true" : "false");
    EXPECT_EQ(f[8], info.at("Absolute upper-left X"));
    EXPECT_EQ(f[9], info.at("Absolute upper-left Y"));
    EXPECT_EQ(f[10], info.at("Width"));
    EXPECT_EQ(f[11], info.at("Height"));
    // None, or one that is empty, as the Openbox window's.
    const std::optional<std::string> wmClass = Xprop(window, "WM_CLASS");
    if (!wmClass || wmClass->empty()) {
      EXPECT_EQ(f[5] + f[6], "");
    } else {
      EXPECT_EQ(*wmClass, "\"" + f[6] + "\", \"" + f[5] + "\"");
    }
    EXPECT_EQ(f[7], Xprop(window, "_NET_WM_PID").value_or("-"));
    // The frame: the root's child that holds the window, for a client.
    HWND frame = 0;
    if (x.parent.at(window) != x.root && Xprop(window, "WM_STATE")) {
      for (frame = x.parent.at(window); x.parent.at(frame) != x.root;) frame = x.parent.at(frame);
    }
    EXPECT_EQ(f[12] == "0" ? 0 : Handle(f[12]), frame);
  }
  // The test's own windows, each listed once, as the test made them.
  for (const xcb_window_t w : {orphanTop_, orphan_, plain_, child_, hidden_, managed_}) {
    ASSERT_EQ(rows.count(w), w == orphanTop_ ? 0u : 1u) << w;
  }
  EXPECT_EQ(rows[orphan_][1], "0x" + HandleHex(orphanTop_));
  EXPECT_EQ(rows[child_][1], "0x" + HandleHex(plain_));
  EXPECT_EQ((std::vector<std::string>(rows[plain_].begin(), rows[plain_].begin() + 8)),
            (std::vector<std::string>{"0x" + HandleHex(plain_), "0", "0", "true", "Formats plain", "", "", "-"}));
  EXPECT_EQ(rows[hidden_][3], "false");
  EXPECT_EQ(rows[managed_][5], "FmtClass");
  EXPECT_EQ(rows[managed_][7], std::to_string(getpid()));
  EXPECT_NE(rows[managed_][12], "0") << "the managed window has no frame";
}

// Every row's parent is the one xwininfo names (none for a top-level
// window), whatever row the tree puts it under.
TEST_F(ProgramListFormats, TsvParentsAreTheWindowsOwn) {
  const XTree x = XwininfoTree();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--show-not-visible", "--main", "--child"}}) {
    std::vector<std::string> words{"--list", "--format=tsv"};
    words.insert(words.end(), options.begin(), options.end());
    const testing::CapturedRun run = Vitrine(words);
    ASSERT_EQ(run.status, 0) << run.err;
    bool sawOrphan = false;
    for (const std::string& row : Split(run.out, '\n')) {
      SCOPED_TRACE(row);
      const std::vector<std::string> f = Split(row, '\t');
      ASSERT_EQ(f.size(), 5u);
      const HWND window = Handle(f[0]);
      ASSERT_EQ(x.parent.count(window), 1u);
      if (f[1] == "0") {
        EXPECT_TRUE(TopLevel(x, window));
      } else {
        EXPECT_EQ(Handle(f[1]), x.parent.at(window));
      }
      if (window == orphan_) {
        sawOrphan = true;
        EXPECT_EQ(f[1], "0x" + HandleHex(orphanTop_));
        // Unlisted, its parent leaves the orphan under the row before.
        if (options.empty()) {
          EXPECT_EQ(f[2], "1");
        }
      }
    }
    EXPECT_TRUE(sawOrphan);
  }
}

// Each filter lists what `xdotool search` finds with the same word (all
// windows: hidden, untitled and nested ones listed too), and a filter
// that finds nothing fails as xdotool's search does.
TEST_F(ProgramListFormats, FiltersFindWhatXdotoolSearchFinds) {
  struct Case {
    const char* name;
    std::string option;
    std::string text;
    std::size_t found;  // windows of the test's that match
  };
  const Case cases[] = {
      {"a title in part", "--name", "formats", 5},
      {"a title in other case", "--name", "FORMATS CHILD", 1},
      {"a class", "--class", "fmtclass", 1},
      {"a process", "--pid", std::to_string(getpid()), 1},
      {"no window", "--name", "no window is called this", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::CapturedRun ours =
        Vitrine({"--list", "--format=tsv", "--show-not-visible", "--main", "--child", c.option, c.text});
    const testing::CapturedRun xdotool = Shell("xdotool search " + c.option + " '" + c.text + "'");
    std::set<HWND> listed;
    for (const std::string& row : Split(ours.out, '\n')) listed.insert(Handle(Split(row, '\t').at(0)));
    std::set<HWND> found;
    for (const std::string& line : Split(xdotool.out, '\n')) found.insert(Handle(line));
    EXPECT_EQ(listed, found);
    EXPECT_EQ(found.size(), c.found);
    EXPECT_EQ(ours.status, found.empty() ? 1 : 0) << ours.err;
    EXPECT_EQ(xdotool.status, found.empty() ? 1 : 0);
    EXPECT_TRUE(ours.err.empty()) << ours.err;
  }
  // Filters together: a window must match each.
  const testing::CapturedRun both = Vitrine({"--list", "--format=tsv", "--name", "formats", "--class", "fmtclass"});
  EXPECT_EQ(both.status, 0);
  ASSERT_EQ(Split(both.out, '\n').size(), 1u) << both.out;
  EXPECT_EQ(Handle(Split(both.out, '\t').at(0)), managed_);
}

// A handle the list prints is one the grab reads, and the tree's captions
// keep their own form.
TEST_F(ProgramListFormats, ListedHandlesAreReadBackByTheGrab) {
  const testing::CapturedRun tsv = Vitrine({"--list", "--format=tsv", "--name", "Formats plain"});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  const std::string handle = Split(tsv.out, '\t').at(0);
  EXPECT_EQ(handle, "0x" + HandleHex(plain_));
  const testing::ScratchFolder folder;
  const testing::CapturedRun grab = Vitrine({"--grab", handle, folder / "plain.png"});
  EXPECT_EQ(grab.status, 0) << grab.err;
  const testing::CapturedRun size = Shell("identify -format '%w %h' '" + folder / "plain.png" + "'");
  EXPECT_EQ(size.out, "220 150");
  const testing::CapturedRun tree = Vitrine({"--list", "--handles", "--hex", "--name", "Formats plain"});
  EXPECT_EQ(tree.out, HandleHex(plain_) + "  Formats plain\n");
}

}  // namespace
}  // namespace vitrine
