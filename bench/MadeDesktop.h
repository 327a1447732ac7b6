#pragma once

// The layout make_desktop wrote of the windows it made, so that a benchmark
// of the window walk checks the tree its walk gave (which windows, under
// which parent, in which order, with which caption) instead of timing a
// walk that broke off early or came out wrong.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "inventory/WindowTree.h"
#include "inventory/WindowTreeBuilder.h"

namespace vitrine::bench {

struct MadeDesktop {
  struct Window {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;  // 0 for a top-level window
    bool shown = false;
    std::string title;
  };

  std::size_t windows = 0;  // every window it made
  std::size_t listed = 0;   // those titled and shown
  std::uint32_t idBase = 0;
  std::uint32_t idMask = 0;
  std::vector<Window> layout;  // in the walk's order

  // make_desktop's layout file (see bench/make_desktop.cpp).
  static std::optional<MadeDesktop> Load(const char* path) {
    std::ifstream in(path);
    std::string word;
    MadeDesktop made;
    if (!(in >> word >> made.windows >> made.listed >> made.idBase >> made.idMask) || word != "made") {
      return std::nullopt;
    }
    Window w;
    int shown = 0;
    while (in >> w.id >> w.parent >> shown) {
      w.shown = shown != 0;
      in.get();  // the space before the title
      std::getline(in, w.title);
      made.layout.push_back(w);
    }
    if (made.layout.size() != made.windows) return std::nullopt;
    return made;
  }

  bool Ours(std::uint32_t handle) const { return (handle & ~idMask) == idBase; }

  // Empty when `tree`, walked with `options`, shows the made windows as it
  // must: with "Show Not Visible", "Main" and "Child" ticked every one of
  // them, each under its parent's node; with those unticked the titled,
  // shown ones; either way in the walk's order, captioned by the options.
  // Otherwise what is wrong, for the benchmark's error.
  std::string CheckTree(const WindowTree& tree, const TreeOptions& options) const {
    const bool everything = options.Visible && options.Main && options.Chiled;
    std::vector<const Window*> expected;
    for (const Window& w : layout) {
      if (everything || (w.shown && !w.title.empty())) expected.push_back(&w);
    }
    std::size_t next = 0;
    // The rows are in the walk's order.
    for (const WindowRow& row : tree.Rows()) {
      const std::uint32_t handle = row.handle;
      if (!Ours(handle)) continue;
      if (next == expected.size()) return "window " + std::to_string(handle) + " listed beyond the made ones";
      const Window& w = *expected[next++];
      if (handle != w.id) {
        return "node " + std::to_string(next) + " is window " + std::to_string(handle) + ", not " +
               std::to_string(w.id);
      }
      if (row.caption != NodeCaption(w.id, w.title, options)) {
        return "window " + std::to_string(w.id) + " captioned \"" + row.caption + "\"";
      }
      const std::uint32_t parent = tree.HandleOf(row.parent);
      if (everything && parent != w.parent) {
        return "window " + std::to_string(w.id) + " under " + std::to_string(parent) + ", not under " +
               std::to_string(w.parent);
      }
    }
    if (next != expected.size()) {
      return std::to_string(next) + " of the " + std::to_string(expected.size()) + " windows listed";
    }
    return {};
  }
};

}  // namespace vitrine::bench
