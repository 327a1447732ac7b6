// Finding a window's node: the handle forms a search understands, the step
// from match to match, and what a pick comes to in the tree.
#include "inventory/WindowFinder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "inventory/MyRecordObj.h"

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

// root A (1) { B (2) { C (3) } }, root D (4), root E (5), built out of order
// so node ids are not tree order.
struct SmallTree {
  TreeNodes tree;
  TreeNodes::NodeId a, b, c, d, e;
  SmallTree() {
    const auto add = [&](TreeNodes::NodeId parent, HWND handle, const char* title) {
      auto record = std::make_unique<MyRecordObj>();
      record->Handle = handle;
      record->Title = title;
      return tree.AddChildObject(parent, title, std::move(record));
    };
    a = add(TreeNodes::kNone, 1, "Editor one");
    d = add(TreeNodes::kNone, 4, "Terminal");
    b = add(a, 2, "editor pane");
    e = add(TreeNodes::kNone, 5, "Editor two");
    c = add(b, 3, "");
  }
};

TEST(WindowFinder, MatchesInTreeOrderAndStepsRoundTheEnds) {
  SmallTree t;
  const TreeIndex index(t.tree);
  EXPECT_EQ(index.Order(), (std::vector<TreeNodes::NodeId>{t.a, t.b, t.c, t.d, t.e}));
  const WindowIdentity terminal{"xterm", "XTerm", 77u};
  const auto identity = [&](HWND w) { return w == 4 ? &terminal : nullptr; };
  const auto matches = [&](const char* text) {
    return MatchingNodes(t.tree, index, WindowQuery(text, Lower), identity);
  };
  EXPECT_EQ(matches("EDITOR"), (std::vector<TreeNodes::NodeId>{t.a, t.b, t.e}));
  EXPECT_EQ(matches(" xterm "), std::vector<TreeNodes::NodeId>{t.d});
  EXPECT_EQ(matches("77"), std::vector<TreeNodes::NodeId>{t.d});
  EXPECT_EQ(matches("$0003"), std::vector<TreeNodes::NodeId>{t.c});
  EXPECT_TRUE(matches("").empty());

  const auto editors = matches("editor");
  EXPECT_EQ(NextMatch(index, editors, TreeNodes::kNone, true), t.a);
  EXPECT_EQ(NextMatch(index, editors, TreeNodes::kNone, false), t.e);
  EXPECT_EQ(NextMatch(index, editors, t.b, true), t.e);
  EXPECT_EQ(NextMatch(index, editors, t.c, true), t.e);  // from a row that is no match
  EXPECT_EQ(NextMatch(index, editors, t.e, true), t.a);
  EXPECT_EQ(NextMatch(index, editors, t.a, false), t.e);
  EXPECT_EQ(NextMatch(index, editors, t.d, false), t.b);
  EXPECT_EQ(NextMatch(index, {}, t.a, true), TreeNodes::kNone);
}

TEST(WindowFinder, PickComesToTheDeepestListedWindowOrTheTopLevel) {
  SmallTree t;
  const TreeIndex index(t.tree);
  struct Case {
    const char* name;
    PickedWindow picked;
    HWND handle;
    TreeNodes::NodeId node;
  };
  const Case cases[] = {
      {"deepest listed", {{1, 2, 3}, false}, 3, t.c},
      {"an unlisted window below a listed one", {{1, 2, 9}, false}, 2, t.b},
      {"with Shift the top level", {{1, 2, 3}, true}, 1, t.a},
      {"nothing listed", {{8, 9}, false}, 9, TreeNodes::kNone},
      {"with Shift an unlisted top level", {{8, 9}, true}, 8, TreeNodes::kNone},
      {"nothing under the pointer", {{}, false}, 0, TreeNodes::kNone},
  };
  for (const Case& c : cases) {
    const PickChoice choice = ChoosePicked(index, c.picked);
    EXPECT_EQ(choice.handle, c.handle) << c.name;
    EXPECT_EQ(choice.node, c.node) << c.name;
  }
}

}  // namespace
}  // namespace vitrine
