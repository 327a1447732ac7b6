#include "inventory/WindowFinder.h"

#include <algorithm>
#include <charconv>

#include "inventory/MyRecordObj.h"

namespace vitrine {

TreeIndex::TreeIndex(const TreeNodes& tree) : tree_(tree), position_(tree.Count(), -1) {
  order_.reserve(tree.Count());
  // Pre-order without recursion: down to the first child, else on to the
  // next sibling of the nearest node that has one.
  TreeNodes::NodeId node = tree.FirstRoot();
  while (node != TreeNodes::kNone) {
    position_[static_cast<std::size_t>(node)] = static_cast<int>(order_.size());
    order_.push_back(node);
    if (const HWND window = WindowOf(node); window != 0) nodeOf_.try_emplace(window, node);
    if (tree.FirstChild(node) != TreeNodes::kNone) {
      node = tree.FirstChild(node);
      continue;
    }
    while (node != TreeNodes::kNone && tree.NextSibling(node) == TreeNodes::kNone) node = tree.Parent(node);
    if (node != TreeNodes::kNone) node = tree.NextSibling(node);
  }
}

int TreeIndex::Position(TreeNodes::NodeId node) const {
  return tree_.Valid(node) ? position_[static_cast<std::size_t>(node)] : -1;
}

TreeNodes::NodeId TreeIndex::NodeOf(HWND window) const {
  const auto it = nodeOf_.find(window);
  return it == nodeOf_.end() ? TreeNodes::kNone : it->second;
}

HWND TreeIndex::WindowOf(TreeNodes::NodeId node) const {
  if (!tree_.Valid(node)) return 0;
  const auto* record = dynamic_cast<const MyRecordObj*>(tree_.Data(node));
  return record == nullptr ? 0 : record->Handle;
}

PickChoice ChoosePicked(const TreeIndex& index, const PickedWindow& picked) {
  PickChoice choice;
  if (picked.chain.empty()) return choice;
  if (picked.topLevel) {
    choice.handle = picked.chain.front();
    choice.node = index.NodeOf(choice.handle);
    return choice;
  }
  for (auto it = picked.chain.rbegin(); it != picked.chain.rend(); ++it) {
    if (const auto node = index.NodeOf(*it); node != TreeNodes::kNone) return {*it, node};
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

std::vector<TreeNodes::NodeId> MatchingNodes(const TreeNodes& tree, const TreeIndex& index, const WindowQuery& query,
                                             const std::function<const WindowIdentity*(HWND)>& identity) {
  std::vector<TreeNodes::NodeId> matches;
  if (query.Empty()) return matches;
  for (const TreeNodes::NodeId node : index.Order()) {
    const auto* record = dynamic_cast<const MyRecordObj*>(tree.Data(node));
    if (record == nullptr) continue;
    const WindowIdentity* known = identity ? identity(record->Handle) : nullptr;
    if (query.Matches(record->Handle, record->Title, known)) matches.push_back(node);
  }
  return matches;
}

TreeNodes::NodeId NextMatch(const TreeIndex& index, const std::vector<TreeNodes::NodeId>& matches,
                            TreeNodes::NodeId current, bool forward) {
  if (matches.empty()) return TreeNodes::kNone;
  const int at = index.Position(current);
  if (at < 0) return forward ? matches.front() : matches.back();
  const auto before = [&](TreeNodes::NodeId a, int position) { return index.Position(a) < position; };
  if (forward) {
    // The first match placed after `current`.
    const auto it = std::partition_point(matches.begin(), matches.end(),
                                         [&](TreeNodes::NodeId node) { return before(node, at + 1); });
    return it == matches.end() ? matches.front() : *it;
  }
  const auto it =
      std::partition_point(matches.begin(), matches.end(), [&](TreeNodes::NodeId node) { return before(node, at); });
  return it == matches.begin() ? matches.back() : *(it - 1);
}

}  // namespace vitrine
