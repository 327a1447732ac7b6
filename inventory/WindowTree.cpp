#include "inventory/WindowTree.h"

#include <stdexcept>

namespace vitrine {

WindowTree::WindowTree(IdentityReader readIdentities) : readIdentities_(std::move(readIdentities)) {}

WindowTree::Row WindowTree::Append(WindowRow row) {
  int depth = 0;
  if (row.parent != kNoRow) {
    if (!Valid(row.parent)) throw std::invalid_argument("WindowTree: no such parent row");
    depth = (*this)[row.parent].depth + 1;
    if (static_cast<std::size_t>(depth) > openPath_.size() ||
        openPath_[static_cast<std::size_t>(depth) - 1] != row.parent) {
      throw std::invalid_argument("WindowTree: a row out of tree order");
    }
  }
  const auto added = static_cast<Row>(rows_.size());
  row.depth = depth;
  rows_.push_back(std::move(row));
  openPath_.resize(static_cast<std::size_t>(depth));
  openPath_.push_back(added);
  rowOf_.reset();
  identities_.reset();
  return added;
}

WindowTree::Row WindowTree::RowOf(HWND window) const {
  if (!rowOf_) {
    rowOf_.emplace();
    rowOf_->reserve(rows_.size());
    for (Row row = 0; Valid(row); ++row) rowOf_->try_emplace((*this)[row].handle, row);
  }
  const auto it = rowOf_->find(window);
  return it == rowOf_->end() ? kNoRow : it->second;
}

const WindowIdentity& WindowTree::Identity(Row row) const {
  static const WindowIdentity kUnknown;
  if (!Valid(row)) return kUnknown;
  if (!identities_) {
    std::vector<WindowIdentity> read;
    if (readIdentities_) {
      std::vector<HWND> windows;
      windows.reserve(rows_.size());
      for (const WindowRow& r : rows_) windows.push_back(r.handle);
      read = readIdentities_(windows);
    }
    read.resize(rows_.size());
    identities_ = std::move(read);
  }
  return (*identities_)[static_cast<std::size_t>(row)];
}

}  // namespace vitrine
