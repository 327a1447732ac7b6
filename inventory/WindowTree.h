#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowFacts.h"

namespace vitrine {

// One row of the tree: a window that the walk listed.
struct WindowRow {
  HWND handle = 0;
  int parent = -1;      // the row it is listed under; -1 for a root row
  int depth = 0;        // rows above it: 0 for a root row
  std::string caption;  // as the tree options made it when it was walked
  std::string title;    // the window's text as read, UTF-8; empty for an untitled window
  std::string name;     // the desktop's own name for the handle; empty where the number names it
  bool shown = false;   // it and all its ancestors were shown when it was walked
};

// The windows a walk listed, as a value: the rows in tree order (each row
// before the rows below it, siblings in Z order), so that a row's number is
// its place in that order; the first row of each window; and the windows'
// identities, read in one batch when first asked for. What the tree view
// shows and what every feature reads.
class WindowTree {
 public:
  using Row = int;
  static constexpr Row kNoRow = -1;
  // The identities of `windows`, in their order; a window that vanished
  // gives an empty identity.
  using IdentityReader = std::function<std::vector<WindowIdentity>(const std::vector<HWND>& windows)>;

  explicit WindowTree(IdentityReader readIdentities = {});

  // Appends a row below `row.parent` (kNoRow for a root row) and sets its
  // depth. The parent must be the last row or one of its ancestors, so
  // that the rows stay in tree order; std::invalid_argument otherwise.
  Row Append(WindowRow row);

  // Makes room for `count` rows in all.
  void Reserve(std::size_t count) { rows_.reserve(count); }

  std::size_t Count() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }
  bool Valid(Row row) const { return row >= 0 && static_cast<std::size_t>(row) < rows_.size(); }
  // `row` must be valid.
  const WindowRow& operator[](Row row) const { return rows_[static_cast<std::size_t>(row)]; }
  const std::vector<WindowRow>& Rows() const { return rows_; }

  // The first row of `window`, kNoRow when the tree does not list it. The
  // first call makes the index of every row's window.
  Row RowOf(HWND window) const;
  // The window of `row`; 0 for a row not in the tree.
  HWND HandleOf(Row row) const { return Valid(row) ? (*this)[row].handle : 0; }

  // The identity of the row's window (empty without a reader or for a row
  // not in the tree). The first call reads those of every row at once.
  const WindowIdentity& Identity(Row row) const;

 private:
  std::vector<WindowRow> rows_;
  // Made when first asked for: a rebuild that nobody reads by handle does
  // not pay for it.
  mutable std::optional<std::unordered_map<HWND, Row>> rowOf_;
  // The last row and its ancestors, one a depth: where a row may be added.
  std::vector<Row> openPath_;
  IdentityReader readIdentities_;
  mutable std::optional<std::vector<WindowIdentity>> identities_;
};

}  // namespace vitrine
