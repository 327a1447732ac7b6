// Finding a window's row: the handle forms a search understands, the step
// from match to match, and what a pick comes to in the tree.
#include "inventory/WindowFinder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace vitrine {
namespace {

TEST(WindowFinder, HandleForms) {
  struct Case {
    const char* text;
    std::optional<HWND> handle;
  };
  const Case cases[] = {
      {"1234", 1234u},
      {"$04D2", 1234u},
      {"$4d2", 1234u},
      {"0x4d2", 1234u},
      {"0X4D2", 1234u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12ab", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"$+1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHandle(c.text), c.handle) << c.text;
}

std::string Lower(const std::string& text) {
  std::string folded = text;
  for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return folded;
}

// root A (1) { B (2) { C (3) } }, root D (4), root E (5); D's program is
// known to the desktop.
struct SmallTree {
  static constexpr WindowTree::Row a = 0, b = 1, c = 2, d = 3, e = 4;
  int identityReads = 0;
  WindowTree tree{[this](const std::vector<HWND>& windows) {
    ++identityReads;
    std::vector<WindowIdentity> identities(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      if (windows[i] == 4) identities[i] = {"xterm", "XTerm", 77u};
    }
    return identities;
  }};
  SmallTree() {
    const auto add = [&](WindowTree::Row parent, HWND handle, const char* title) {
      WindowRow row;
      row.handle = handle;
      row.parent = parent;
      row.caption = row.title = title;
      return tree.Append(std::move(row));
    };
    add(WindowTree::kNoRow, 1, "Editor one");
    add(a, 2, "editor pane");
    add(b, 3, "");
    add(WindowTree::kNoRow, 4, "Terminal");
    add(WindowTree::kNoRow, 5, "Editor two");
  }
};

TEST(WindowFinder, MatchesInTreeOrderAndStepsRoundTheEnds) {
  SmallTree t;
  using Rows = std::vector<WindowTree::Row>;
  const auto matches = [&](const char* text) { return MatchingRows(t.tree, WindowQuery(text, Lower)); };
  EXPECT_EQ(matches("EDITOR"), (Rows{t.a, t.b, t.e}));
  EXPECT_EQ(matches(" xterm "), Rows{t.d});
  EXPECT_EQ(matches("77"), Rows{t.d});
  EXPECT_EQ(matches("$0003"), Rows{t.c});
  EXPECT_TRUE(matches("").empty());
  // The tree read its windows' identities once, for all searches.
  EXPECT_EQ(t.identityReads, 1);

  const auto editors = matches("editor");
  EXPECT_EQ(NextMatch(t.tree, editors, WindowTree::kNoRow, true), t.a);
  EXPECT_EQ(NextMatch(t.tree, editors, WindowTree::kNoRow, false), t.e);
  EXPECT_EQ(NextMatch(t.tree, editors, t.b, true), t.e);
  EXPECT_EQ(NextMatch(t.tree, editors, t.c, true), t.e);  // from a row that is no match
  EXPECT_EQ(NextMatch(t.tree, editors, t.e, true), t.a);
  EXPECT_EQ(NextMatch(t.tree, editors, t.a, false), t.e);
  EXPECT_EQ(NextMatch(t.tree, editors, t.d, false), t.b);
  EXPECT_EQ(NextMatch(t.tree, {}, t.a, true), WindowTree::kNoRow);
}

TEST(WindowFinder, PickComesToTheDeepestListedWindowOrTheTopLevel) {
  SmallTree t;
  struct Case {
    const char* name;
    PickedWindow picked;
    HWND handle;
    WindowTree::Row row;
  };
  const Case cases[] = {
      {"deepest listed", {{1, 2, 3}, false}, 3, t.c},
      {"an unlisted window below a listed one", {{1, 2, 9}, false}, 2, t.b},
      {"with Shift the top level", {{1, 2, 3}, true}, 1, t.a},
      {"nothing listed", {{8, 9}, false}, 9, WindowTree::kNoRow},
      {"with Shift an unlisted top level", {{8, 9}, true}, 8, WindowTree::kNoRow},
      {"nothing under the pointer", {{}, false}, 0, WindowTree::kNoRow},
  };
  for (const Case& c : cases) {
    const PickChoice choice = ChoosePicked(t.tree, c.picked);
    EXPECT_EQ(choice.handle, c.handle) << c.name;
    EXPECT_EQ(choice.row, c.row) << c.name;
  }
}

}  // namespace
}  // namespace vitrine
