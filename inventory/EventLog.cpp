#include "inventory/EventLog.h"

#include <algorithm>
#include <utility>

namespace vitrine {

EventLog::EventLog(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
  groupShown_.fill(true);
  ring_.reserve(std::min(capacity_, std::size_t{4096}));
}

void EventLog::Append(EventGroup group, std::string line) {
  if (Kept() == capacity_) {
    ++first_;
    ++dropped_;
    if (!shown_.empty() && shown_.front() < first_) {
      shown_.pop_front();
      if (!changes_.reset) {
        // A row added since the view last looked goes before the view sees it.
        if (changes_.addedAtEnd > 0 && shown_.size() + 1 == changes_.addedAtEnd) {
          --changes_.addedAtEnd;
        } else {
          ++changes_.removedAtTop;
        }
      }
    }
    shownUpTo_ = std::max(shownUpTo_, first_);
  }
  const std::uint64_t number = next_++;
  if (ring_.size() < capacity_) {
    ring_.push_back({group, std::move(line)});
  } else {
    ring_[static_cast<std::size_t>(number % capacity_)] = {group, std::move(line)};
  }
  if (paused_) return;
  shownUpTo_ = next_;
  if (groupShown_[static_cast<std::size_t>(group)]) {
    shown_.push_back(number);
    if (!changes_.reset) ++changes_.addedAtEnd;
  }
}

void EventLog::SetShown(EventGroup group, bool shown) {
  if (group == EventGroup::kWatch || groupShown_[static_cast<std::size_t>(group)] == shown) return;
  groupShown_[static_cast<std::size_t>(group)] = shown;
  Rebuild();
}

bool EventLog::Shown(EventGroup group) const { return groupShown_[static_cast<std::size_t>(group)]; }

void EventLog::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  if (paused) return;
  for (std::uint64_t n = std::max(shownUpTo_, first_); n < next_; ++n) {
    if (groupShown_[static_cast<std::size_t>(At(n).group)]) {
      shown_.push_back(n);
      if (!changes_.reset) ++changes_.addedAtEnd;
    }
  }
  shownUpTo_ = next_;
}

void EventLog::Clear() {
  // The ring keeps its storage: line numbers go on, and so do their places.
  first_ = next_;
  shownUpTo_ = next_;
  dropped_ = 0;
  shown_.clear();
  changes_ = Changes{.reset = true};
}

const std::string& EventLog::ShownLine(std::size_t row) const { return At(shown_[row]).line; }

std::string EventLog::ShownText() const {
  std::string text;
  if (dropped_ > 0) text += std::to_string(dropped_) + " earlier events dropped\n";
  for (const std::uint64_t n : shown_) {
    text += At(n).line;
    text += '\n';
  }
  return text;
}

EventLog::Changes EventLog::TakeChanges() { return std::exchange(changes_, Changes{}); }

void EventLog::Rebuild() {
  shown_.clear();
  for (std::uint64_t n = first_; n < shownUpTo_; ++n) {
    if (groupShown_[static_cast<std::size_t>(At(n).group)]) shown_.push_back(n);
  }
  changes_ = Changes{.reset = true};
}

}  // namespace vitrine
