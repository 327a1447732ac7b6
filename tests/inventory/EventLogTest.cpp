#include "inventory/EventLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vitrine {
namespace {

// What a list view following the log by its changes holds: checked
// against the log's own shown lines after every step.
struct FollowingView {
  std::vector<std::string> rows;
  void Follow(EventLog& log) {
    const EventLog::Changes changes = log.TakeChanges();
    if (changes.reset) {
      rows.clear();
      for (std::size_t i = 0; i < log.ShownCount(); ++i) rows.push_back(log.ShownLine(i));
      return;
    }
    ASSERT_LE(changes.removedAtTop, rows.size());
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(changes.removedAtTop));
    for (std::size_t i = log.ShownCount() - changes.addedAtEnd; i < log.ShownCount(); ++i) {
      rows.push_back(log.ShownLine(i));
    }
  }
  std::vector<std::string> Expected(const EventLog& log) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log.ShownCount(); ++i) lines.push_back(log.ShownLine(i));
    return lines;
  }
};

std::vector<std::string> Lines(const EventLog& log) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < log.ShownCount(); ++i) lines.push_back(log.ShownLine(i));
  return lines;
}

TEST(EventLog, KeepsTheNewestAndCountsTheDropped) {
  EventLog log(3);
  for (int i = 0; i < 5; ++i) log.Append(EventGroup::kStructure, "e" + std::to_string(i));
  EXPECT_EQ(log.Kept(), 3u);
  EXPECT_EQ(log.Dropped(), 2u);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"e2", "e3", "e4"}));
  EXPECT_EQ(log.ShownText(), "2 earlier events dropped\ne2\ne3\ne4\n");
  log.Clear();
  EXPECT_EQ(log.ShownText(), "");
  log.Append(EventGroup::kStructure, "f");
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"f"}));
  EXPECT_EQ(log.Dropped(), 0u);
}

TEST(EventLog, TheDefaultKeepsAHundredThousand) {
  EventLog log;
  for (int i = 0; i < 100005; ++i) log.Append(EventGroup::kProperty, std::to_string(i));
  EXPECT_EQ(log.Kept(), 100000u);
  EXPECT_EQ(log.Dropped(), 5u);
  EXPECT_EQ(log.ShownLine(0), "5");
}

TEST(EventLog, FiltersHideWithoutForgettingAndTheWatchsOwnLinesStay) {
  EventLog log;
  log.Append(EventGroup::kStructure, "map");
  log.Append(EventGroup::kProperty, "prop");
  log.Append(EventGroup::kWatch, "ended");
  log.SetShown(EventGroup::kProperty, false);
  log.SetShown(EventGroup::kWatch, false);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"map", "ended"}));
  log.Append(EventGroup::kProperty, "prop2");
  EXPECT_EQ(log.ShownText(), "map\nended\n");
  log.SetShown(EventGroup::kProperty, true);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"map", "prop", "ended", "prop2"}));
}

TEST(EventLog, APauseHoldsTheViewAndResumingShowsWhatCame) {
  EventLog log;
  log.Append(EventGroup::kStructure, "a");
  log.SetPaused(true);
  log.Append(EventGroup::kStructure, "b");
  log.Append(EventGroup::kFocus, "c");
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"a"}));
  // A filter changed meanwhile counts for the held lines too.
  log.SetShown(EventGroup::kFocus, false);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"a"}));
  log.SetPaused(false);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(log.Kept(), 3u);
}

// A view that follows the changes holds what the log shows, whatever mix of
// appends, drops past the capacity, filters, pauses and clears came
// between two looks.
TEST(EventLog, AViewFollowingTheChangesHoldsTheShownLines) {
  EventLog log(5);
  FollowingView view;
  int n = 0;
  auto append = [&](int count, EventGroup group) {
    for (int i = 0; i < count; ++i) log.Append(group, std::to_string(n++));
  };
  const std::vector<std::function<void()>> steps = {
      [&] { append(3, EventGroup::kStructure); },
      [&] { append(4, EventGroup::kStructure); },   // drops two the view holds
      [&] { append(12, EventGroup::kStructure); },  // drops every row, and some added since
      [&] {
        append(2, EventGroup::kProperty);
        log.SetShown(EventGroup::kProperty, false);
        append(1, EventGroup::kStructure);
      },
      [&] { append(6, EventGroup::kProperty); },  // hidden rows dropped
      [&] {
        log.SetPaused(true);
        append(3, EventGroup::kStructure);
      },
      [&] { append(4, EventGroup::kStructure); },  // the held rows drop while paused
      [&] { log.SetPaused(false); },
      [&] {
        log.Clear();
        append(2, EventGroup::kStructure);
      },
      [&] { append(1, EventGroup::kStructure); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    view.Follow(log);
    EXPECT_EQ(view.rows, view.Expected(log)) << "after step " << i;
  }
}

}  // namespace
}  // namespace vitrine
