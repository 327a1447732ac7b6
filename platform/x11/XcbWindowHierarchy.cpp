#include "platform/x11/XcbWindowHierarchy.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

namespace {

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

// The replies of one visit.
struct Answers {
  xcb::Result<xcb_query_tree_reply_t> tree;
  xcb::Result<xcb_get_window_attributes_reply_t> attributes;
  xcb::Result<xcb_list_properties_reply_t> properties;
  bool Ok(bool askedAttributes) const { return tree && (!askedAttributes || attributes) && properties; }
};

void Ask(xcb_connection_t* c, xcb_window_t w, Visit& v) {
  v.tree = xcb_query_tree(c, w);
  if (v.askAttributes) v.attributes = xcb_get_window_attributes(c, w);
  v.properties = xcb_list_properties(c, w);
}

// Every reply is collected, also after a failure, so none is left queued in
// the connection.
Answers Collect(xcb_connection_t* c, const Visit& v) {
  Answers a;
  a.tree = xcb::Fetch(c, v.tree, xcb_query_tree_reply);
  if (v.askAttributes) a.attributes = xcb::Fetch(c, v.attributes, xcb_get_window_attributes_reply);
  a.properties = xcb::Fetch(c, v.properties, xcb_list_properties_reply);
  return a;
}

// The windows a 32-bit WINDOW property holds.
std::vector<xcb_window_t> WindowsIn(const xcb::Result<xcb_get_property_reply_t>& reply) {
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) return {};
  const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.reply.get()));
  return {first, first + xcb_get_property_value_length(reply.reply.get()) / 4};
}

bool HasAtom(const xcb::Result<xcb_list_properties_reply_t>& properties, xcb_atom_t atom) {
  const xcb_atom_t* atoms = xcb_list_properties_atoms(properties.reply.get());
  const int count = xcb_list_properties_atoms_length(properties.reply.get());
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// A window manager's frames are at most this many windows deep around a
// client; a longer climb is no frame.
constexpr int kMaxFrameDepth = 8;
// Room for the window manager's client list, in 32-bit units.
constexpr std::uint32_t kClientListLongs = 1u << 20;

}  // namespace

// The state of a snapshot between its levels: what the level sent last
// asked, and what the next one must ask.
struct XcbWindowHierarchy::Reading::State {
  XcbConnection& connection;
  xcb_connection_t* c;
  std::unique_ptr<XcbWindowHierarchy> hierarchy;
  std::function<void(int depth)> beforeLevel;
  const XcbWindowHierarchy* reuse = nullptr;
  std::uint32_t netNameAtom = 0;
  std::uint32_t utf8StringAtom = 0;
  std::uint32_t compoundTextAtom = 0;
  std::uint32_t wmStateAtom = 0;
  std::uint32_t checkAtom = 0;
  std::uint32_t clientListAtom = 0;
  bool readNetName = false;
  bool useClientList = false;
  HWND root = 0;

  int depth = 0;
  bool sent = false;  // the level's requests are out, its replies unread
  std::vector<Visit> level;
  std::vector<NameVisit> names;
  std::vector<Visit> nextLevel;
  std::vector<NameVisit> nextNames;

  // With a window manager that keeps a client list, the clients are asked
  // for along with the root's children, and a frame is known by climbing
  // from its client: below a frame only the client's own windows are
  // walked, not the manager's decorations.
  xcb_get_property_cookie_t checkCookie{};
  xcb_get_property_cookie_t clientListCookie{};
  xcb_get_property_cookie_t checkAgainCookie{};
  xcb_window_t checkWindow = XCB_WINDOW_NONE;
  std::vector<xcb_window_t> clients;
  std::vector<Visit> clientVisits;
  std::vector<xcb_window_t> clientWindows;
  // Root children whose subtrees come from `reuse`.
  std::vector<std::uint32_t> reused;

  State(XcbConnection& conn) : connection(conn), c(conn.get()) {}

  std::vector<XcbWindowHierarchy::Node>& nodes() { return hierarchy->nodes_; }
  void Send();
  void Receive();
  void Absorb(std::uint32_t i, const Answers& a);
  void AdoptChildren(std::uint32_t i, const Answers& a);
  void AdoptFrames(std::vector<std::pair<std::uint32_t, Answers>>& topLevel);
  void ReadClientList(const xcb::Result<xcb_get_property_reply_t>& list);
  std::uint32_t CopyFromReuse(std::uint32_t from, std::uint32_t into);
};

XcbWindowHierarchy::Reading::Reading(XcbConnection& connection, HWND applicationWindow, Search search,
                                     const XcbWindowHierarchy* reuse, std::function<void(int depth)> beforeLevel)
    : state_(std::make_unique<State>(connection)) {
  State& s = *state_;
  s.hierarchy.reset(new XcbWindowHierarchy());
  s.beforeLevel = std::move(beforeLevel);
  const xcb_screen_t* screen = connection.ScreenOf(applicationWindow);
  if (screen == nullptr) return;
  s.root = screen->root;
  s.reuse = reuse != nullptr && reuse->Root() == s.root ? reuse : nullptr;
  connection.InternAtoms(
      {"_NET_WM_NAME", "UTF8_STRING", "COMPOUND_TEXT", "WM_STATE", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"});
  s.netNameAtom = connection.Atom("_NET_WM_NAME");
  s.utf8StringAtom = connection.Atom("UTF8_STRING");
  s.compoundTextAtom = connection.Atom("COMPOUND_TEXT");
  s.wmStateAtom = connection.Atom("WM_STATE");
  s.readNetName = s.netNameAtom != 0 && s.utf8StringAtom != 0;
  s.checkAtom = search == Search::kClientList ? connection.Atom("_NET_SUPPORTING_WM_CHECK") : 0;
  s.clientListAtom = s.checkAtom != 0 ? connection.Atom("_NET_CLIENT_LIST") : 0;
  s.useClientList = s.checkAtom != 0 && s.clientListAtom != 0 && s.wmStateAtom != 0;

  s.nodes().push_back(Node{s.root});
  s.hierarchy->index_.emplace(s.root, 0);
  s.level.push_back({0, true, {}, {}, {}});
  s.Send();
}

XcbWindowHierarchy::Reading::~Reading() {
  // Every reply asked for is read, so none is left queued in the connection.
  while (!Done()) Step();
}

bool XcbWindowHierarchy::Reading::Done() const { return !state_->sent; }

void XcbWindowHierarchy::Reading::Step() {
  if (!state_->sent) return;
  state_->Receive();
  state_->Send();
}

std::unique_ptr<XcbWindowHierarchy> XcbWindowHierarchy::Reading::Finish() {
  while (!Done()) Step();
  return std::move(state_->hierarchy);
}

// Level by level, every request of a level out before the first reply is
// read, so a level costs one round trip however wide it is. The server
// writes each reply on its own, which makes the number of replies the cost:
// most windows have no text, so the property list says which windows have
// one, and their texts are asked along with the next level. The same list
// says which windows carry WM_STATE, the mark of a client window, so
// finding the clients in their frames costs no request.
void XcbWindowHierarchy::Reading::State::Send() {
  if (level.empty() && names.empty()) {
    sent = false;
    hierarchy->AdoptClients();
    return;
  }
  if (beforeLevel) beforeLevel(depth);
  for (Visit& v : level) {
    // At depth 1 a root child the earlier snapshot knew is taken from it.
    if (depth == 1 && reuse != nullptr && reuse->topOf_.count(nodes()[v.node].window) != 0) {
      reused.push_back(v.node);
      v.askAttributes = false;
      v.node = kNone;
      continue;
    }
    Ask(c, nodes()[v.node].window, v);
  }
  std::erase_if(level, [](const Visit& v) { return v.node == kNone; });
  for (NameVisit& v : names) {
    const xcb_window_t w = nodes()[v.node].window;
    if (v.askNetName) v.netName = xcb_get_property(c, 0, w, netNameAtom, utf8StringAtom, 0, kTextLongs);
    if (v.askWmName) v.wmName = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTextLongs);
  }
  if (depth == 0 && useClientList) {
    checkCookie = xcb_get_property(c, 0, root, checkAtom, XCB_ATOM_WINDOW, 0, 1);
    clientListCookie = xcb_get_property(c, 0, root, clientListAtom, XCB_ATOM_WINDOW, 0, kClientListLongs);
  }
  // Depth 1: the check window is asked whether it is still the manager's,
  // and each client is visited as the root's children are.
  if (depth == 1 && checkWindow != XCB_WINDOW_NONE) {
    checkAgainCookie = xcb_get_property(c, 0, checkWindow, checkAtom, XCB_ATOM_WINDOW, 0, 1);
    for (const xcb_window_t client : clients) {
      // One the earlier snapshot knew comes with its frame.
      if (reuse != nullptr && reuse->Find(client) != nullptr) continue;
      Visit v{0, true, {}, {}, {}};
      Ask(c, client, v);
      clientVisits.push_back(v);
      clientWindows.push_back(client);
    }
  }
  // Out now: the replies may be read much later.
  xcb_flush(c);
  sent = true;
}

void XcbWindowHierarchy::Reading::State::Receive() {
  nextLevel.clear();
  nextNames.clear();
  // At depth 1 the children of the root's children wait until it is known
  // which of them are frames.
  std::vector<std::pair<std::uint32_t, Answers>> topLevel;
  for (const Visit& v : level) {
    Answers a = Collect(c, v);
    if (!a.Ok(v.askAttributes)) {
      hierarchy->Vanished(v.node);
      continue;
    }
    Absorb(v.node, a);
    if (depth == 1) {
      topLevel.emplace_back(v.node, std::move(a));
    } else {
      AdoptChildren(v.node, a);
    }
  }
  if (depth == 0 && useClientList) {
    const auto check = xcb::Fetch(c, checkCookie, xcb_get_property_reply);
    const auto list = xcb::Fetch(c, clientListCookie, xcb_get_property_reply);
    const std::vector<xcb_window_t> checks = WindowsIn(check);
    if (checks.size() == 1) {
      checkWindow = checks.front();
      ReadClientList(list);
    }
  }
  if (depth == 1) AdoptFrames(topLevel);

  for (const NameVisit& v : names) {
    xcb::Result<xcb_get_property_reply_t> netName;
    xcb::Result<xcb_get_property_reply_t> wmName;
    if (v.askNetName) netName = xcb::Fetch(c, v.netName, xcb_get_property_reply);
    if (v.askWmName) wmName = xcb::Fetch(c, v.wmName, xcb_get_property_reply);
    if ((v.askNetName && !netName) || (v.askWmName && !wmName)) {
      hierarchy->Vanished(v.node);
      continue;
    }
    const std::string text = WindowName(netName.reply.get(), wmName.reply.get(), utf8StringAtom, compoundTextAtom);
    nodes()[v.node].textOffset = static_cast<std::uint32_t>(hierarchy->texts_.size());
    nodes()[v.node].textLength = static_cast<std::uint32_t>(text.size());
    hierarchy->texts_ += text;
  }
  level.swap(nextLevel);
  names.swap(nextNames);
  ++depth;
}

// Takes in what a visit learnt of its window: map state, whether it is a
// client, whether it has a text to ask for.
void XcbWindowHierarchy::Reading::State::Absorb(std::uint32_t i, const Answers& a) {
  nodes()[i].viewable = a.attributes && a.attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  NameVisit name{i, false, false, {}, {}};
  const xcb_atom_t* atoms = xcb_list_properties_atoms(a.properties.reply.get());
  for (int n = xcb_list_properties_atoms_length(a.properties.reply.get()) - 1; n >= 0; --n) {
    if (atoms[n] == XCB_ATOM_WM_NAME) name.askWmName = true;
    if (readNetName && atoms[n] == netNameAtom) name.askNetName = true;
    if (wmStateAtom != 0 && atoms[n] == wmStateAtom) nodes()[i].clientState = true;
  }
  if (name.askNetName || name.askWmName) nextNames.push_back(name);
}

// The window's children, topmost first, become the next level's visits.
void XcbWindowHierarchy::Reading::State::AdoptChildren(std::uint32_t i, const Answers& a) {
  // The server lists children bottom first; the walk wants topmost first.
  const xcb_window_t* children = xcb_query_tree_children(a.tree.reply.get());
  std::uint32_t previous = kNone;
  for (int n = xcb_query_tree_children_length(a.tree.reply.get()) - 1; n >= 0; --n) {
    const auto childIndex = static_cast<std::uint32_t>(nodes().size());
    // A window reparented while we read (a window manager framing a new
    // window) can be met at two levels. Keeping only the first keeps the
    // snapshot a tree, so no walk can loop.
    if (!hierarchy->index_.try_emplace(children[n], childIndex).second) continue;
    nodes().push_back(Node{children[n]});
    if (previous == kNone) {
      nodes()[i].firstChild = childIndex;
    } else {
      nodes()[previous].next = childIndex;
    }
    previous = childIndex;
    nextLevel.push_back({childIndex, nodes()[i].viewable, {}, {}, {}});
  }
}

// The clients worth a visit, from the manager's list once the root's
// children are known. The list is anybody's to write: a root child is
// visited as one already, a client named twice is visited once, and each
// client needs a root child of its own to frame it, so more clients than
// root children cannot all be right; those past that many are left out and
// their frames, if any, are searched. A forged list of a million entries
// then costs what the desktop holds, not a visit each.
void XcbWindowHierarchy::Reading::State::ReadClientList(const xcb::Result<xcb_get_property_reply_t>& list) {
  clients.clear();
  if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32) return;
  const auto* entries = static_cast<const xcb_window_t*>(xcb_get_property_value(list.reply.get()));
  const auto count = static_cast<std::size_t>(xcb_get_property_value_length(list.reply.get()) / 4);
  const auto& index = hierarchy->index_;
  const std::size_t room = index.size() - 1;  // the root's children
  std::unordered_set<xcb_window_t> seen;
  for (std::size_t k = 0; k < count && clients.size() < room; ++k) {
    const xcb_window_t client = entries[k];
    if (client == XCB_WINDOW_NONE || index.count(client) != 0 || !seen.insert(client).second) continue;
    clients.push_back(client);
  }
}

// After the root's children have answered: which of them are frames, each
// with its client in its place; the children of the others are walked.
void XcbWindowHierarchy::Reading::State::AdoptFrames(std::vector<std::pair<std::uint32_t, Answers>>& topLevel) {
  auto& index = hierarchy->index_;
  std::vector<Answers> clientAnswers;
  clientAnswers.reserve(clientVisits.size());
  for (const Visit& v : clientVisits) clientAnswers.push_back(Collect(c, v));
  bool managerLives = false;
  if (checkWindow != XCB_WINDOW_NONE) {
    // A check window left behind by a manager that ended names itself no
    // more (or is gone), and its client list is stale.
    const std::vector<xcb_window_t> again = WindowsIn(xcb::Fetch(c, checkAgainCookie, xcb_get_property_reply));
    managerLives = again.size() == 1 && again.front() == checkWindow;
  }
  // The root's child each client climbs to is its frame; one claimed by two
  // clients is left to the search.
  std::unordered_map<std::uint32_t, std::uint32_t> frameOf;
  if (managerLives) {
    struct Climb {
      std::uint32_t client;  // into clientVisits
      xcb_window_t at;
    };
    std::vector<Climb> climbs;
    for (std::uint32_t k = 0; k < clientVisits.size(); ++k) {
      const Answers& a = clientAnswers[k];
      // A client that vanished, or that is no client after all, leaves its
      // frame to the search.
      if (a.Ok(true) && HasAtom(a.properties, wmStateAtom)) climbs.push_back({k, a.tree->parent});
    }
    for (int step = 0; !climbs.empty(); ++step) {
      std::vector<Climb> higher;
      std::vector<xcb_query_tree_cookie_t> cookies;
      for (const Climb& climb : climbs) {
        // Only the root and its children are known yet.
        if (const auto it = index.find(climb.at); it != index.end()) {
          if (it->second == 0) continue;
          const auto [frame, first] = frameOf.try_emplace(it->second, climb.client);
          if (!first) frame->second = kNone;
          continue;
        }
        if (climb.at == XCB_WINDOW_NONE || step + 1 >= kMaxFrameDepth) continue;
        cookies.push_back(xcb_query_tree(c, climb.at));
        higher.push_back(climb);
      }
      climbs.clear();
      for (std::size_t k = 0; k < higher.size(); ++k) {
        const auto tree = xcb::Fetch(c, cookies[k], xcb_query_tree_reply);
        if (tree) climbs.push_back({higher[k].client, tree->parent});
      }
    }
  }
  std::unordered_map<std::uint32_t, std::uint32_t> inPlaceOf;  // frame -> client node
  for (const auto& [node, answers] : topLevel) {
    const auto claim = frameOf.find(node);
    // A root child that carries WM_STATE itself is its own client.
    if (claim == frameOf.end() || claim->second == kNone || nodes()[node].clientState) {
      AdoptChildren(node, answers);
      continue;
    }
    const auto clientNode = static_cast<std::uint32_t>(nodes().size());
    if (!index.try_emplace(clientWindows[claim->second], clientNode).second) {
      AdoptChildren(node, answers);
      continue;
    }
    nodes().push_back(Node{clientWindows[claim->second]});
    nodes()[node].nonClient = true;
    inPlaceOf.emplace(node, clientNode);
    Absorb(clientNode, clientAnswers[claim->second]);
    AdoptChildren(clientNode, clientAnswers[claim->second]);
  }
  // The root children the earlier snapshot knew, as it had them.
  for (const std::uint32_t node : reused) {
    const std::uint32_t from = reuse->topOf_.at(nodes()[node].window);
    if (reuse->nodes_[from].window == nodes()[node].window) {
      CopyFromReuse(from, node);
      continue;
    }
    if (index.count(reuse->nodes_[from].window) != 0) continue;  // met twice: kept where first met
    const std::uint32_t clientNode = CopyFromReuse(from, kNone);
    nodes()[node].nonClient = true;
    inPlaceOf.emplace(node, clientNode);
  }
  if (!inPlaceOf.empty()) {
    // The frames' own texts are not asked, and their clients take their
    // places at the top level.
    std::erase_if(nextNames, [&](const NameVisit& v) { return nodes()[v.node].nonClient; });
    for (std::uint32_t* link = &nodes()[0].firstChild; *link != kNone; link = &nodes()[*link].next) {
      if (const auto it = inPlaceOf.find(*link); it != inPlaceOf.end()) {
        nodes()[it->second].next = nodes()[*link].next;
        hierarchy->topOf_[nodes()[*link].window] = it->second;
        *link = it->second;
      }
    }
  }
}

// Copies the window `from` of the earlier snapshot and everything below it,
// into the node `into` (its place among its siblings kept) or, for kNone,
// a new node linked to no sibling; returns the copy's node. A window this
// snapshot already holds is left out with what is below it.
std::uint32_t XcbWindowHierarchy::Reading::State::CopyFromReuse(std::uint32_t from, std::uint32_t into) {
  auto& index = hierarchy->index_;
  auto& texts = hierarchy->texts_;
  const auto copied = [&](std::uint32_t source) {
    Node node = reuse->nodes_[source];
    node.firstChild = kNone;
    node.next = kNone;
    node.textOffset = static_cast<std::uint32_t>(texts.size());
    texts.append(reuse->texts_, reuse->nodes_[source].textOffset, reuse->nodes_[source].textLength);
    return node;
  };
  std::uint32_t top = into;
  if (top == kNone) {
    top = static_cast<std::uint32_t>(nodes().size());
    nodes().push_back(copied(from));
  } else {
    const std::uint32_t next = nodes()[top].next;
    nodes()[top] = copied(from);
    nodes()[top].next = next;
  }
  index.insert_or_assign(reuse->nodes_[from].window, top);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending{{from, top}};
  while (!pending.empty()) {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    std::uint32_t previous = kNone;
    for (std::uint32_t child = reuse->nodes_[source].firstChild; child != kNone; child = reuse->nodes_[child].next) {
      const auto childIndex = static_cast<std::uint32_t>(nodes().size());
      if (!index.try_emplace(reuse->nodes_[child].window, childIndex).second) continue;
      nodes().push_back(copied(child));
      if (previous == kNone) {
        nodes()[copy].firstChild = childIndex;
      } else {
        nodes()[previous].next = childIndex;
      }
      previous = childIndex;
      pending.emplace_back(child, childIndex);
    }
  }
  return top;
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
    topOf_[nodes_[top].window] = client;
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

std::unique_ptr<XcbWindowHierarchy> XcbWindowHierarchy::Capture(XcbConnection& connection, HWND applicationWindow,
                                                                const std::function<void(int depth)>& beforeLevel,
                                                                Search search, const XcbWindowHierarchy* reuse) {
  return Reading(connection, applicationWindow, search, reuse, beforeLevel).Finish();
}

std::unique_ptr<WindowHierarchy> CaptureWindowHierarchy(XcbConnection& connection, HWND applicationWindow) {
  return XcbWindowHierarchy::Capture(connection, applicationWindow);
}

}  // namespace vitrine
