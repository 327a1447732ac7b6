#include "platform/x11/WindowFacts.h"

#include <cstring>
#include <vector>

#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// WM_STATE values (ICCCM 4.1.3.1).
constexpr std::uint32_t kIconicState = 3;
// Below a top-level window that carries no WM_STATE (a window manager's
// frame) the client that does is looked for this many levels down.
constexpr int kFrameSearchDepth = 2;

// The WM_STATE value in a reply, or -1 when the window has none.
std::int64_t StateOf(const xcb::Result<xcb_get_property_reply_t>& reply) {
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.reply.get()) < 4) return -1;
  std::uint32_t state;
  std::memcpy(&state, xcb_get_property_value(reply.reply.get()), 4);
  return state;
}

const xcb_screen_t* ScreenWithRoot(xcb_connection_t* c, xcb_window_t root) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    if (it.data->root == root) return it.data;
  }
  return nullptr;
}

// One window on the way from the window up to the root's child.
struct Ancestor {
  xcb_window_t window = XCB_WINDOW_NONE;
  xcb::Result<xcb_get_geometry_reply_t> geometry;
  xcb::Result<xcb_get_window_attributes_reply_t> attributes;
  std::int64_t state = -1;
};

// A frame is minimised when the client inside it is: the first WM_STATE met
// among its children, then theirs. -1 when none carries one.
std::int64_t StateInFrame(xcb_connection_t* c, xcb_atom_t wmState, std::vector<xcb_window_t> level) {
  for (int depth = 0; depth < kFrameSearchDepth && !level.empty(); ++depth) {
    // The children's states, and the trees for the next level, in one go.
    std::vector<xcb_get_property_cookie_t> states;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const xcb_window_t w : level) {
      states.push_back(xcb_get_property(c, 0, w, wmState, wmState, 0, 2));
      if (depth + 1 < kFrameSearchDepth) trees.push_back(xcb_query_tree(c, w));
    }
    std::int64_t found = -1;
    for (const auto cookie : states) {
      const std::int64_t state = StateOf(xcb::Fetch(c, cookie, xcb_get_property_reply));
      if (found < 0) found = state;
    }
    std::vector<xcb_window_t> next;
    for (const auto cookie : trees) {
      auto tree = xcb::Fetch(c, cookie, xcb_query_tree_reply);
      if (!tree) continue;
      const xcb_window_t* first = xcb_query_tree_children(tree.reply.get());
      next.insert(next.end(), first, first + xcb_query_tree_children_length(tree.reply.get()));
    }
    if (found >= 0) return found;
    level = std::move(next);
  }
  return -1;
}

}  // namespace

std::optional<WindowFacts> ReadWindowFacts(XcbConnection& connection, std::uint32_t window) {
  xcb_connection_t* const c = connection.get();
  const xcb_atom_t wmState = connection.Atom("WM_STATE");

  // Up from the window, one level a round trip: where a window's parent is
  // is known only from its own reply.
  std::vector<Ancestor> chain;
  xcb_window_t root = XCB_WINDOW_NONE;
  std::vector<xcb_window_t> topChildren;
  for (xcb_window_t current = window;;) {
    const auto tree = xcb_query_tree(c, current);
    const auto geometry = xcb_get_geometry(c, current);
    const auto attributes = xcb_get_window_attributes(c, current);
    xcb_get_property_cookie_t state{};
    if (wmState != XCB_ATOM_NONE) state = xcb_get_property(c, 0, current, wmState, wmState, 0, 2);
    Ancestor ancestor;
    ancestor.window = current;
    auto treeReply = xcb::Fetch(c, tree, xcb_query_tree_reply);
    ancestor.geometry = xcb::Fetch(c, geometry, xcb_get_geometry_reply);
    ancestor.attributes = xcb::Fetch(c, attributes, xcb_get_window_attributes_reply);
    if (wmState != XCB_ATOM_NONE) ancestor.state = StateOf(xcb::Fetch(c, state, xcb_get_property_reply));
    if (!treeReply || !ancestor.geometry || !ancestor.attributes) return std::nullopt;
    root = treeReply->root;
    chain.push_back(std::move(ancestor));
    if (current == root) break;
    if (treeReply->parent == root || treeReply->parent == XCB_WINDOW_NONE) {
      const xcb_window_t* first = xcb_query_tree_children(treeReply.reply.get());
      topChildren.assign(first, first + xcb_query_tree_children_length(treeReply.reply.get()));
      break;
    }
    current = treeReply->parent;
  }
  const xcb_screen_t* screen = ScreenWithRoot(c, root);
  if (screen == nullptr) return std::nullopt;

  const Ancestor& self = chain.front();
  WindowFacts facts;
  facts.width = self.geometry->width;
  facts.height = self.geometry->height;
  facts.depth = self.geometry->depth;
  facts.visual = self.attributes->visual;
  facts.readable =
      self.attributes->map_state == XCB_MAP_STATE_VIEWABLE && self.attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  facts.inputOnly = self.attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
  facts.screenInWindow = PixelArea{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  if (window == root) return facts;

  // The window or one of its ancestors is the client window itself;
  // otherwise the top-level is a frame, minimised when its client is.
  std::int64_t state = -1;
  for (const Ancestor& a : chain) {
    if (a.state >= 0) {
      state = a.state;
      break;
    }
  }
  if (state < 0 && wmState != XCB_ATOM_NONE) state = StateInFrame(c, wmState, std::move(topChildren));
  facts.iconic = state == kIconicState;

  // A window's origin (inside its border) in its parent's is its position
  // plus its border; summed up the chain, in the root's. The top-level's
  // pixmap starts at its outer corner.
  int xOnRoot = 0;
  int yOnRoot = 0;
  for (const Ancestor& a : chain) {
    xOnRoot += a.geometry->x + a.geometry->border_width;
    yOnRoot += a.geometry->y + a.geometry->border_width;
  }
  const Ancestor& top = chain.back();
  facts.screenInWindow.x = -xOnRoot;
  facts.screenInWindow.y = -yOnRoot;
  facts.topLevel = top.window;
  facts.xInTopPixmap = xOnRoot - top.geometry->x;
  facts.yInTopPixmap = yOnRoot - top.geometry->y;
  facts.topPixmapWidth = top.geometry->width + 2 * top.geometry->border_width;
  facts.topPixmapHeight = top.geometry->height + 2 * top.geometry->border_width;
  facts.topDepth = top.geometry->depth;
  facts.topVisual = top.attributes->visual;
  return facts;
}

StillAsBegun::~StillAsBegun() {
  if (asked_ && !read_) {
    xcb_discard_reply(connection_.get(), geometry_.sequence);
    xcb_discard_reply(connection_.get(), attributes_.sequence);
  }
}

void StillAsBegun::Ask() {
  if (asked_) return;
  asked_ = true;
  geometry_ = xcb_get_geometry(connection_.get(), window_);
  attributes_ = xcb_get_window_attributes(connection_.get(), window_);
}

bool StillAsBegun::Holds() {
  if (read_) return holds_;
  Ask();
  read_ = true;
  xcb_connection_t* const c = connection_.get();
  const auto geometry = xcb::Fetch(c, geometry_, xcb_get_geometry_reply);
  const auto attributes = xcb::Fetch(c, attributes_, xcb_get_window_attributes_reply);
  gone_ = !geometry || !attributes;
  holds_ = !gone_ && geometry->width == facts_.width && geometry->height == facts_.height &&
           (!facts_.readable || attributes->map_state == XCB_MAP_STATE_VIEWABLE);
  return holds_;
}

bool StillAsBegun::Gone() {
  Holds();
  return gone_;
}

}  // namespace vitrine
