// `vitrine --list` on the real program against the tree of the real main
// window, on one desktop, for every combination of the five tree options.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/MyRecordObj.h"
#include "platform/qt/ShownText.h"
#include "platform/qt/TreeView.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TreeText.h"

namespace vitrine {
namespace {

using WindowSpec = testing::TestClient::WindowSpec;

std::string Output(std::vector<std::string> words, int* status) {
  const testing::CapturedRun run = testing::RunCapturing(VITRINE_PROGRAM, std::move(words));
  *status = run.status;
  return run.out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProgramList : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    // Titled and untitled, shown and hidden, top-level and nested, and a
    // title with a line break and a direction override.
    const xcb_window_t top = client_.Create(WindowSpec{.x = 10, .y = 600, .width = 200, .height = 100});
    client_.SetNetWmName(top, "List top");
    const xcb_window_t child = client_.Create(WindowSpec{.width = 50, .height = 40, .parent = top});
    client_.SetNetWmName(child, "List child\nsecond line");
    client_.Create(WindowSpec{.x = 5, .y = 5, .width = 10, .height = 10, .parent = child});
    const xcb_window_t hidden = client_.Create(WindowSpec{});
    client_.SetNetWmName(hidden, "List hidden \u202Eevil");
    client_.Create(WindowSpec{.parent = hidden});
    client_.Map(child);
    client_.Map(top);
    ASSERT_TRUE(client_.Sync());
    ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
  }
};

TEST_F(ProgramList, EveryOptionCombinationListsTheMainWindowsTree) {
  const char* const flags[] = {"--show-not-visible", "--handles", "--hex", "--main", "--child"};
  QCheckBox* const boxes[] = {form_->Visible, form_->Handls, form_->Hex, form_->Main, form_->Chiled};
  for (int combination = 0; combination < 32; ++combination) {
    std::vector<std::string> words{"--list"};
    for (int bit = 0; bit < 5; ++bit) {
      const bool ticked = (combination & (1 << bit)) != 0;
      boxes[bit]->setChecked(ticked);
      if (ticked) words.emplace_back(flags[bit]);
    }
    form_->RefreshClick();
    std::vector<std::string> expected;
    for (const std::string& line : testing::TreeLines(form_->TreeView1->Items())) {
      expected.push_back(ShownText(line).toStdString());
    }
    int status = -1;
    const std::vector<std::string> listed = Lines(Output(words, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed, expected) << "options " << combination;
  }
}

// The parent column is the window's own, not the tree's: it is held to
// xwininfo in ProgramListFormatsTest.cpp.
TEST_F(ProgramList, TsvGivesHandleParentDepthMappedAndTitle) {
  form_->Visible->setChecked(true);
  form_->RefreshClick();
  const TreeNodes& tree = form_->TreeView1->Items();
  int status = -1;
  const std::vector<std::string> rows = Lines(Output({"--list", "--show-not-visible", "--format=tsv"}, &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(rows.size(), tree.Count());
  bool sawHiddenTitle = false;
  for (const std::string& row : rows) {
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u) << row;
    ASSERT_TRUE(fields[0].starts_with("0x")) << row;
    const HWND handle = static_cast<HWND>(std::stoul(fields[0], nullptr, 16));
    const TreeNodes::NodeId node = NodeOf(handle);
    ASSERT_NE(node, TreeNodes::kNone) << row;
    const auto* record = static_cast<const MyRecordObj*>(tree.Data(node));
    EXPECT_TRUE(fields[1] == "0" || fields[1].starts_with("0x")) << row;
    EXPECT_EQ(fields[2], std::to_string(tree.Level(node))) << row;
    EXPECT_EQ(fields[4], ShownText(record->Title).toStdString()) << row;
    if (record->Title.starts_with("List hidden")) {
      sawHiddenTitle = true;
      EXPECT_EQ(fields[3], "0");
    }
    if (record->Title == "List top") {
      EXPECT_EQ(fields[3], "1");
    }
  }
  EXPECT_TRUE(sawHiddenTitle);
}

}  // namespace
}  // namespace vitrine
