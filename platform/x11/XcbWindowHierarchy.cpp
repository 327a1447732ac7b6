#include "platform/x11/XcbWindowHierarchy.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/x11/WindowName.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// The walk reads at most kWindowNameChars (254) characters of a text; a
// character takes up to 4 bytes in UTF-8, so 256 32-bit units (1024 bytes)
// always hold them.
constexpr std::uint32_t kTextLongs = 256;

}  // namespace

std::unique_ptr<XcbWindowHierarchy> XcbWindowHierarchy::Capture(XcbConnection& connection, HWND applicationWindow,
                                                                const std::function<void(int depth)>& beforeLevel) {
  std::unique_ptr<XcbWindowHierarchy> hierarchy(new XcbWindowHierarchy());
  const xcb_screen_t* screen = connection.ScreenOf(applicationWindow);
  if (screen != nullptr) hierarchy->Read(connection, screen->root, beforeLevel);
  return hierarchy;
}

void XcbWindowHierarchy::Read(XcbConnection& connection, HWND root, const std::function<void(int depth)>& beforeLevel) {
  xcb_connection_t* const c = connection.get();
  const std::uint32_t netNameAtom = connection.Atom("_NET_WM_NAME");
  const std::uint32_t utf8StringAtom = connection.Atom("UTF8_STRING");
  const std::uint32_t compoundTextAtom = connection.Atom("COMPOUND_TEXT");
  const std::uint32_t wmStateAtom = connection.Atom("WM_STATE");
  const bool readNetName = netNameAtom != 0 && utf8StringAtom != 0;

  nodes_.push_back(Node{root});
  index_.emplace(root, 0);

  // What is asked of each window of a level.
  struct Visit {
    std::uint32_t node;
    // Below a window that is not viewable no window is, so its children's
    // map state need not be asked.
    bool askAttributes;
    xcb_query_tree_cookie_t tree;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_list_properties_cookie_t properties;
  };
  // The text of a window of the level before that has a name property.
  struct NameVisit {
    std::uint32_t node;
    bool askNetName;
    bool askWmName;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t wmName;
  };
  std::vector<Visit> level{{0, true, {}, {}, {}}};
  std::vector<Visit> nextLevel;
  std::vector<NameVisit> names;
  std::vector<NameVisit> nextNames;

  // Level by level, every request of a level out before the first reply is
  // read, so a level costs one round trip however wide it is. The server
  // writes each reply on its own, which makes the number of replies the
  // cost: most windows have no text, so the property list says which
  // windows have one, and their texts are asked along with the next level.
  // The same list says which windows carry WM_STATE, the mark of a client
  // window, so finding the clients in their frames costs no request.
  for (int depth = 0; !level.empty() || !names.empty(); ++depth) {
    if (beforeLevel) beforeLevel(depth);
    for (Visit& v : level) {
      const xcb_window_t w = nodes_[v.node].window;
      v.tree = xcb_query_tree(c, w);
      if (v.askAttributes) v.attributes = xcb_get_window_attributes(c, w);
      v.properties = xcb_list_properties(c, w);
    }
    for (NameVisit& v : names) {
      const xcb_window_t w = nodes_[v.node].window;
      if (v.askNetName) v.netName = xcb_get_property(c, 0, w, netNameAtom, utf8StringAtom, 0, kTextLongs);
      if (v.askWmName) {
        v.wmName = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTextLongs);
      }
    }

    nextLevel.clear();
    nextNames.clear();
    for (const Visit& v : level) {
      const std::uint32_t i = v.node;
      // Every reply is collected, also after a failure, so none is left
      // queued in the connection.
      auto tree = xcb::Fetch(c, v.tree, xcb_query_tree_reply);
      xcb::Result<xcb_get_window_attributes_reply_t> attributes;
      if (v.askAttributes) attributes = xcb::Fetch(c, v.attributes, xcb_get_window_attributes_reply);
      auto properties = xcb::Fetch(c, v.properties, xcb_list_properties_reply);
      if (!tree || (v.askAttributes && !attributes) || !properties) {
        Vanished(i);
        continue;
      }
      nodes_[i].viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;

      NameVisit name{i, false, false, {}, {}};
      const xcb_atom_t* atoms = xcb_list_properties_atoms(properties.reply.get());
      for (int n = xcb_list_properties_atoms_length(properties.reply.get()) - 1; n >= 0; --n) {
        if (atoms[n] == XCB_ATOM_WM_NAME) name.askWmName = true;
        if (readNetName && atoms[n] == netNameAtom) name.askNetName = true;
        if (wmStateAtom != 0 && atoms[n] == wmStateAtom) nodes_[i].clientState = true;
      }
      if (name.askNetName || name.askWmName) nextNames.push_back(name);

      // The server lists children bottom first; the walk wants topmost first.
      const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
      std::uint32_t previous = kNone;
      for (int n = xcb_query_tree_children_length(tree.reply.get()) - 1; n >= 0; --n) {
        const auto childIndex = static_cast<std::uint32_t>(nodes_.size());
        // A window reparented while we read (a window manager framing a new
        // window) can be met at two levels. Keeping only the first keeps the
        // snapshot a tree, so no walk can loop.
        if (!index_.try_emplace(children[n], childIndex).second) continue;
        nodes_.push_back(Node{children[n]});
        if (previous == kNone) {
          nodes_[i].firstChild = childIndex;
        } else {
          nodes_[previous].next = childIndex;
        }
        previous = childIndex;
        nextLevel.push_back({childIndex, nodes_[i].viewable, {}, {}, {}});
      }
    }

    for (const NameVisit& v : names) {
      xcb::Result<xcb_get_property_reply_t> netName;
      xcb::Result<xcb_get_property_reply_t> wmName;
      if (v.askNetName) netName = xcb::Fetch(c, v.netName, xcb_get_property_reply);
      if (v.askWmName) wmName = xcb::Fetch(c, v.wmName, xcb_get_property_reply);
      if ((v.askNetName && !netName) || (v.askWmName && !wmName)) {
        Vanished(v.node);
        continue;
      }
      const std::string text = WindowName(netName.reply.get(), wmName.reply.get(), utf8StringAtom, compoundTextAtom);
      nodes_[v.node].textOffset = static_cast<std::uint32_t>(texts_.size());
      nodes_[v.node].textLength = static_cast<std::uint32_t>(text.size());
      texts_ += text;
    }
    level.swap(nextLevel);
    names.swap(nextNames);
  }
  AdoptClients();
}

void XcbWindowHierarchy::Vanished(std::uint32_t node) {
  // Destroyed while we read: no text, not shown, and its children, if
  // already listed, are no longer reached. Its siblings still are: the
  // snapshot knows the level's order without asking the window. A client
  // known as one keeps its frame's place, so the frame's own windows stay
  // unlisted.
  Node& n = nodes_[node];
  n.firstChild = kNone;
  n.textLength = 0;
  n.viewable = false;
}

void XcbWindowHierarchy::AdoptClients() {
  if (nodes_.empty()) return;
  std::uint32_t previous = kNone;
  std::uint32_t top = nodes_[0].firstChild;
  while (top != kNone) {
    const std::uint32_t below = nodes_[top].next;
    std::uint32_t client = nodes_[top].clientState ? top : ClientIn(top);
    if (client == kNone) {
      client = top;
    } else if (client != top) {
      HideFrame(top, client);
    }
    (previous == kNone ? nodes_[0].firstChild : nodes_[previous].next) = client;
    previous = client;
    top = below;
  }
  if (previous != kNone) nodes_[previous].next = kNone;
}

std::uint32_t XcbWindowHierarchy::ClientIn(std::uint32_t frame) const {
  // The ICCCM's search for the client window below a frame: the children of
  // a window are looked at first, in the server's order (bottom first), then
  // each child's own children the same way, depth first. Iterative, since a
  // root child that is no frame can hold a nest of any depth.
  std::vector<std::uint32_t> pending{frame};
  while (!pending.empty()) {
    const std::uint32_t window = pending.back();
    pending.pop_back();
    std::uint32_t found = kNone;
    // Children are kept topmost first: the last match is the bottom one,
    // and pushing in this order searches the bottom child's subtree first.
    for (std::uint32_t child = nodes_[window].firstChild; child != kNone; child = nodes_[child].next) {
      if (nodes_[child].clientState) found = child;
      pending.push_back(child);
    }
    if (found != kNone) return found;
  }
  return kNone;
}

void XcbWindowHierarchy::HideFrame(std::uint32_t frame, std::uint32_t client) {
  std::vector<std::uint32_t> pending{frame};
  while (!pending.empty()) {
    const std::uint32_t window = pending.back();
    pending.pop_back();
    nodes_[window].nonClient = true;
    for (std::uint32_t child = nodes_[window].firstChild; child != kNone; child = nodes_[child].next) {
      if (child != client) pending.push_back(child);
    }
  }
}

const XcbWindowHierarchy::Node* XcbWindowHierarchy::Find(HWND window) const {
  const auto it = index_.find(window);
  return it == index_.end() || nodes_[it->second].nonClient ? nullptr : &nodes_[it->second];
}

HWND XcbWindowHierarchy::GetWindow(HWND window, unsigned command) {
  if (command == GW_HWNDFIRST) {
    return nodes_.empty() || nodes_.front().firstChild == kNone ? 0 : nodes_[nodes_.front().firstChild].window;
  }
  if (command != GW_HWNDNEXT) return 0;
  const Node* node = Find(window);
  return node == nullptr || node->next == kNone ? 0 : nodes_[node->next].window;
}

HWND XcbWindowHierarchy::FindWindowExA(HWND parent, HWND childAfter) {
  if (childAfter != 0) return GetWindow(childAfter, GW_HWNDNEXT);
  const Node* node = Find(parent);
  return node == nullptr || node->firstChild == kNone ? 0 : nodes_[node->firstChild].window;
}

int XcbWindowHierarchy::GetWindowTextA(HWND window, std::string& text, int maxCount) {
  const Node* node = Find(window);
  if (node == nullptr || maxCount <= 0) {
    text.clear();
    return 0;
  }
  text = SanitizeUtf8(std::string_view(texts_).substr(node->textOffset, node->textLength), maxCount - 1);
  return Utf8Length(text);
}

bool XcbWindowHierarchy::IsWindowVisible(HWND window) {
  const Node* node = Find(window);
  return node != nullptr && node->viewable;
}

std::unique_ptr<WindowHierarchy> CaptureWindowHierarchy(XcbConnection& connection, HWND applicationWindow) {
  return XcbWindowHierarchy::Capture(connection, applicationWindow);
}

}  // namespace vitrine
