// make_desktop framed|frameless TOPS CHILDREN LAYOUT: fills the desktop for
// the window-walk benchmarks, in one of two shapes. framed: TOPS top-level
// windows that the window manager frames, each with CHILDREN nested child
// windows (a ternary tree, titled and untitled, some unmapped). frameless:
// TOPS override-redirect top-level windows (no frames), each with CHILDREN
// child windows side by side. Waits until every top-level window is shown,
// writes the layout of what it made to the file LAYOUT (see
// bench/MadeDesktop.h), prints
//   ready WINDOWS LISTED
// and stays until killed. WINDOWS is the number of windows it made, LISTED
// how many of them are titled and shown (a walk with every tree option
// unticked lists exactly those).

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/x11/XcbReply.h"

namespace {

using vitrine::xcb::Fetch;

// One window made, and where it is among its siblings.
struct Made {
  xcb_window_t id;
  std::size_t parent;  // index into the made windows; kTop for a top-level one
  bool shown;
  std::string title;
};
constexpr std::size_t kTop = SIZE_MAX;

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  auto reply = Fetch(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::string(name).size()), name),
                     xcb_intern_atom_reply);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The layout as the walk must find it: every made window in the walk's
// order (top-level windows topmost first as the server stacks them or their
// frames, each followed by its descendants, topmost first: a new window
// goes on top of its siblings), one line each:
//   ID PARENT SHOWN TITLE
// PARENT 0 for a top-level window, SHOWN 1 or 0, TITLE empty for an
// untitled window. A first line says
//   made WINDOWS LISTED ID_BASE ID_MASK
// (a window is one of them when its id masked by ~ID_MASK is ID_BASE).
bool WriteLayout(xcb_connection_t* c, xcb_window_t root, const std::vector<Made>& layout, int made, int listed,
                 const char* path) {
  // Where each top-level window is in the root's stacking order: itself or
  // the frame around it.
  std::vector<std::size_t> topIndices;
  std::vector<xcb_query_tree_cookie_t> parents;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].parent != kTop) continue;
    topIndices.push_back(i);
    parents.push_back(xcb_query_tree(c, layout[i].id));
  }
  std::unordered_map<xcb_window_t, std::size_t> topOfRootChild;
  for (std::size_t k = 0; k < parents.size(); ++k) {
    auto tree = Fetch(c, parents[k], xcb_query_tree_reply);
    if (!tree) return false;
    const xcb_window_t window = layout[topIndices[k]].id;
    topOfRootChild[tree->parent == root ? window : tree->parent] = topIndices[k];
  }
  auto rootTree = Fetch(c, xcb_query_tree(c, root), xcb_query_tree_reply);
  if (!rootTree) return false;
  std::vector<std::size_t> topsInOrder;
  const xcb_window_t* rootChildren = xcb_query_tree_children(rootTree.reply.get());
  for (int n = xcb_query_tree_children_length(rootTree.reply.get()) - 1; n >= 0; --n) {
    if (const auto it = topOfRootChild.find(rootChildren[n]); it != topOfRootChild.end()) {
      topsInOrder.push_back(it->second);
    }
  }
  if (topsInOrder.size() != topIndices.size()) {
    std::fprintf(stderr, "make_desktop: %zu of %zu top-level windows found on the root\n", topsInOrder.size(),
                 topIndices.size());
    return false;
  }
  std::vector<std::vector<std::size_t>> childrenOf(layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].parent != kTop) childrenOf[layout[i].parent].push_back(i);
  }
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  const xcb_setup_t* setup = xcb_get_setup(c);
  std::fprintf(out, "made %d %d %u %u\n", made, listed, setup->resource_id_base, setup->resource_id_mask);
  std::vector<std::size_t> stack(topsInOrder.rbegin(), topsInOrder.rend());
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    const Made& w = layout[i];
    std::fprintf(out, "%u %u %d %s\n", w.id, w.parent == kTop ? 0u : layout[w.parent].id, w.shown ? 1 : 0,
                 w.title.c_str());
    // Made in order, each on top of the ones before: the last is topmost.
    stack.insert(stack.end(), childrenOf[i].begin(), childrenOf[i].end());
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = argc == 5 ? argv[1] : "";
  if (shape != "framed" && shape != "frameless") {
    std::fprintf(stderr, "usage: make_desktop framed|frameless TOPS CHILDREN LAYOUT\n");
    return 2;
  }
  const bool framed = shape == "framed";
  const int managed = std::atoi(argv[2]);
  const int children = std::atoi(argv[3]);
  const char* layoutPath = argv[4];

  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "make_desktop: no X server\n");
    return 1;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_screen_t* screen = it.data;
  const xcb_atom_t netWmName = Intern(c, "_NET_WM_NAME");
  const xcb_atom_t utf8String = Intern(c, "UTF8_STRING");

  const auto title = [&](xcb_window_t w, const std::string& text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8String, 8, static_cast<std::uint32_t>(text.size()),
                        text.data());
  };
  const auto create = [&](xcb_window_t parent, std::int16_t x, std::int16_t y, std::uint16_t width,
                          std::uint16_t height, std::uint32_t eventMask, bool overrideRedirect = false) {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x808080u, overrideRedirect ? 1u : 0u, eventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, x, y, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    return w;
  };

  std::vector<xcb_window_t> tops;
  std::vector<Made> layout;
  int made = 0;
  int listed = 0;
  for (int m = 0; m < managed && !framed; ++m) {
    // Shallow: every child directly below its top-level window.
    const auto x = static_cast<std::int16_t>((m * 37) % 3400);
    const auto y = static_cast<std::int16_t>((m * 23) % 1900);
    const xcb_window_t top = create(screen->root, x, y, 120, 80, 0, true);
    const std::string name = "Bench menu " + std::to_string(m);
    title(top, name);
    layout.push_back({top, kTop, true, name});
    const std::size_t topIndex = layout.size() - 1;
    ++made;
    ++listed;
    for (int k = 0; k < children; ++k) {
      const xcb_window_t w = create(top, static_cast<std::int16_t>(2 + (k % 4) * 10), 2, 20, 20, 0);
      ++made;
      const bool titled = k % 3 != 0;
      const bool mapped = k % 4 != 0;
      const std::string childName = titled ? "Item " + std::to_string(k) : "";
      if (titled) title(w, childName);
      if (mapped) xcb_map_window(c, w);
      layout.push_back({w, topIndex, mapped, childName});
      if (titled && mapped) ++listed;
    }
    xcb_map_window(c, top);
    tops.push_back(top);
  }
  for (int m = 0; m < managed && framed; ++m) {
    const auto x = static_cast<std::int16_t>((m * 37) % 3400);
    const auto y = static_cast<std::int16_t>((m * 23) % 1900);
    const xcb_window_t top = create(screen->root, x, y, 320, 200, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    ++made;
    ++listed;
    const std::string name = "Bench window " + std::to_string(m);
    title(top, name);
    layout.push_back({top, kTop, true, name});
    const std::size_t topIndex = layout.size() - 1;
    // WM_NORMAL_HINTS with a user-given position: the manager places the
    // window where asked instead of searching for room among hundreds.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = 320;
    hints[4] = 200;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // A ternary tree of children: deep enough to have several levels. A
    // child is shown when it and every window above it are mapped.
    std::vector<xcb_window_t> nodes{top};
    std::vector<std::size_t> at{topIndex};  // into layout
    std::vector<bool> shown{true};
    for (int k = 0; k < children; ++k) {
      const auto parent = static_cast<std::size_t>(k / 3);
      const xcb_window_t w = create(nodes[parent], static_cast<std::int16_t>(2 + (k % 3) * 8),
                                    static_cast<std::int16_t>(2 + (k % 5) * 6), 60, 40, 0);
      ++made;
      const bool titled = k % 3 != 0;
      const bool mapped = k % 7 != 0;
      const std::string childName = titled ? "Child " + std::to_string(k) : "";
      if (titled) title(w, childName);
      if (mapped) xcb_map_window(c, w);
      nodes.push_back(w);
      shown.push_back(mapped && shown[parent]);
      layout.push_back({w, at[parent], shown.back(), childName});
      at.push_back(layout.size() - 1);
      if (titled && shown.back()) ++listed;
    }
    xcb_map_window(c, top);
    tops.push_back(top);
  }
  // A round trip through the window manager: asked for the frame extents
  // of a window it does not manage, it sets _NET_FRAME_EXTENTS on it, and it
  // handles requests in order, so by then it has framed and shown every
  // window mapped before.
  const xcb_window_t probe = create(screen->root, 0, 0, 1, 1, XCB_EVENT_MASK_PROPERTY_CHANGE);
  ++made;  // never shown, so never listed unticked
  layout.push_back({probe, kTop, false, ""});
  const xcb_atom_t frameExtents = Intern(c, "_NET_FRAME_EXTENTS");
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = probe;
  request.type = Intern(c, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (bool answered = false; !answered;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      answered = answered || ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && property->window == probe &&
                              property->atom == frameExtents);
      std::free(event);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (answered) break;
    if (left.count() <= 0 || xcb_connection_has_error(c) != 0) {
      std::fprintf(stderr, "make_desktop: the window manager did not answer\n");
      return 1;
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }

  // Every top-level window must now be viewable: mapped by the manager
  // inside its mapped frame.
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(tops.size());
  for (const xcb_window_t w : tops) cookies.push_back(xcb_get_window_attributes(c, w));
  std::size_t viewable = 0;
  for (const auto& cookie : cookies) {
    auto attributes = Fetch(c, cookie, xcb_get_window_attributes_reply);
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) ++viewable;
  }
  if (viewable != tops.size()) {
    std::fprintf(stderr, "make_desktop: %zu of %zu windows shown\n", viewable, tops.size());
    return 1;
  }
  if (!WriteLayout(c, screen->root, layout, made, listed, layoutPath)) return 1;
  std::printf("ready %d %d\n", made, listed);
  std::fflush(stdout);

  // Stay until killed, reading events so the server never blocks on us.
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  xcb_disconnect(c);
  return 0;
}
