#include "inventory/WindowFinder.h"

#include <algorithm>
#include <charconv>

namespace vitrine {

PickChoice ChoosePicked(const WindowTree& tree, const PickedWindow& picked) {
  PickChoice choice;
  if (picked.chain.empty()) return choice;
  if (picked.topLevel) {
    choice.handle = picked.chain.front();
    choice.row = tree.RowOf(choice.handle);
    return choice;
  }
  for (auto it = picked.chain.rbegin(); it != picked.chain.rend(); ++it) {
    if (const auto row = tree.RowOf(*it); row != WindowTree::kNoRow) return {*it, row};
  }
  choice.handle = picked.chain.back();
  return choice;
}

std::optional<HWND> ParseHandle(const std::string& text) {
  std::string_view digits = text;
  int base = 10;
  if (digits.starts_with('$')) {
    digits.remove_prefix(1);
    base = 16;
  } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) return std::nullopt;
  HWND value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

WindowQuery::WindowQuery(const std::string& text, Fold fold) : fold_(std::move(fold)) {
  // Spaces around what was typed or pasted are no part of it.
  const auto first = text.find_first_not_of(" \t");
  const std::string trimmed =
      first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  folded_ = fold_(trimmed);
  handle_ = ParseHandle(trimmed);
  if (!trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string::npos && handle_) pid_ = *handle_;
}

bool WindowQuery::Matches(HWND handle, const std::string& title, const WindowIdentity* identity) const {
  if (folded_.empty()) return false;
  if (handle_ && *handle_ == handle) return true;
  if (fold_(title).find(folded_) != std::string::npos) return true;
  if (identity == nullptr) return false;
  if (pid_ && identity->pid && *identity->pid == *pid_) return true;
  return (!identity->instance.empty() && fold_(identity->instance).find(folded_) != std::string::npos) ||
         (!identity->className.empty() && fold_(identity->className).find(folded_) != std::string::npos);
}

std::vector<WindowTree::Row> MatchingRows(const WindowTree& tree, const WindowQuery& query) {
  std::vector<WindowTree::Row> matches;
  if (query.Empty()) return matches;
  for (WindowTree::Row row = 0; tree.Valid(row); ++row) {
    if (query.Matches(tree[row].handle, tree[row].title, &tree.Identity(row))) matches.push_back(row);
  }
  return matches;
}

WindowTree::Row NextMatch(const WindowTree& tree, const std::vector<WindowTree::Row>& matches, WindowTree::Row current,
                          bool forward) {
  if (matches.empty()) return WindowTree::kNoRow;
  // Rows are numbered in tree order.
  if (!tree.Valid(current)) return forward ? matches.front() : matches.back();
  if (forward) {
    const auto it = std::upper_bound(matches.begin(), matches.end(), current);
    return it == matches.end() ? matches.front() : *it;
  }
  const auto it = std::lower_bound(matches.begin(), matches.end(), current);
  return it == matches.begin() ? matches.back() : *(it - 1);
}

}  // namespace vitrine
