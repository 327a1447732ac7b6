#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "inventory/WindowEventText.h"

namespace vitrine {

// The lines of a watch, the newest `capacity` of them, with what is shown
// of them: the groups let through by the filter, up to where a pause held
// the view. Kept lines stay whatever the filter or pause; a line past the
// capacity is dropped and counted.
class EventLog {
 public:
  static constexpr std::size_t kDefaultCapacity = 100000;

  explicit EventLog(std::size_t capacity = kDefaultCapacity);

  void Append(EventGroup group, std::string line);

  // Shows or hides the lines of `group` (all shown at first); the watch's
  // own lines are always shown.
  void SetShown(EventGroup group, bool shown);
  bool Shown(EventGroup group) const;
  // While paused, lines are kept but the shown ones stay as they were;
  // resuming shows those that came meanwhile.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // Forgets every line; the count of dropped lines starts again too.
  void Clear();

  std::size_t Kept() const { return static_cast<std::size_t>(next_ - first_); }
  std::uint64_t Dropped() const { return dropped_; }
  std::size_t ShownCount() const { return shown_.size(); }
  // The shown line at `row`, 0 the oldest; row < ShownCount().
  const std::string& ShownLine(std::size_t row) const;
  // The shown lines as text, one a line, each ending in a line break; with
  // a first line saying how many were dropped, when some were.
  std::string ShownText() const;

  // What changed in the shown rows since the last call, for a view that
  // follows in bursts: rows gone from the top, rows added at the end, or
  // everything to be read again.
  struct Changes {
    std::size_t removedAtTop = 0;
    std::size_t addedAtEnd = 0;
    bool reset = false;
    bool Any() const { return reset || removedAtTop != 0 || addedAtEnd != 0; }
  };
  Changes TakeChanges();

 private:
  struct Entry {
    EventGroup group;
    std::string line;
  };
  const Entry& At(std::uint64_t number) const { return ring_[static_cast<std::size_t>(number % capacity_)]; }
  void Rebuild();

  std::size_t capacity_;
  std::vector<Entry> ring_;  // line n at n % capacity_
  std::uint64_t first_ = 0;  // the oldest kept line's number
  std::uint64_t next_ = 0;   // the next line's number
  std::uint64_t dropped_ = 0;
  std::uint64_t shownUpTo_ = 0;      // lines before this number were looked at for showing
  std::deque<std::uint64_t> shown_;  // numbers of the shown lines, oldest first
  std::array<bool, kEventGroups> groupShown_;
  bool paused_ = false;
  Changes changes_;
};

}  // namespace vitrine
