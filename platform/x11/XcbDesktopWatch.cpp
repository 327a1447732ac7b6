#include "platform/x11/XcbDesktopWatch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Utf8.h"
#include "platform/x11/WindowName.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// What the tree is made of: the children of every window (their creation,
// destruction, mapping, stacking, reparenting) and their names and WM_STATE.
constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
// As the walk reads names: room for kWindowNameChars characters.
constexpr std::uint32_t kNameLongs = 256;

// One window as the watch knows it.
struct HeardWindow {
  xcb_window_t parent = XCB_WINDOW_NONE;
  std::vector<xcb_window_t> children;  // bottom first, as the server lists them
  bool mapped = false;
  bool clientState = false;  // carries WM_STATE
  std::string text;
};

using Windows = std::unordered_map<xcb_window_t, HeardWindow>;

// The walk's view of the heard windows, with the same top level as a
// snapshot's (XcbWindowHierarchy): each frame replaced by the client
// inside it, the frame's own windows not there.
class HeardHierarchy final : public WindowHierarchy {
 public:
  HeardHierarchy(const Windows& windows, xcb_window_t root) : windows_(windows) {
    const auto it = windows.find(root);
    if (it == windows.end()) return;
    const std::vector<xcb_window_t>& tops = it->second.children;
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
      const HeardWindow& frame = windows.at(*top);
      xcb_window_t client = frame.clientState ? *top : ClientIn(*top);
      if (client == XCB_WINDOW_NONE) {
        client = *top;
      } else if (client != *top) {
        HideFrame(*top, client);
      }
      topIndex_.emplace(client, top_.size());
      top_.push_back(client);
    }
  }

  HWND GetWindow(HWND window, unsigned command) override {
    if (command == GW_HWNDFIRST) return top_.empty() ? 0 : top_.front();
    if (command != GW_HWNDNEXT) return 0;
    if (const auto it = topIndex_.find(window); it != topIndex_.end()) {
      return it->second + 1 < top_.size() ? top_[it->second + 1] : 0;
    }
    const HeardWindow* heard = Find(window);
    if (heard == nullptr) return 0;
    const HeardWindow* parent = Find(heard->parent);
    if (parent == nullptr) return 0;
    // Children are kept bottom first: the one below comes before.
    const auto& siblings = parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), window);
    return at == siblings.end() || at == siblings.begin() ? 0 : *(at - 1);
  }

  HWND FindWindowExA(HWND parent, HWND childAfter) override {
    if (childAfter != 0) return GetWindow(childAfter, GW_HWNDNEXT);
    const HeardWindow* heard = Find(parent);
    return heard == nullptr || heard->children.empty() ? 0 : heard->children.back();
  }

  int GetWindowTextA(HWND window, std::string& text, int maxCount) override {
    const HeardWindow* heard = Find(window);
    if (heard == nullptr || maxCount <= 0) {
      text.clear();
      return 0;
    }
    text = SanitizeUtf8(heard->text, maxCount - 1);
    return Utf8Length(text);
  }

  bool IsWindowVisible(HWND window) override {
    // Shown when it and every window above it are mapped.
    // Through the frame too: it is not in the walk's hierarchy, yet its map
    // state counts.
    if (Find(window) == nullptr) return false;
    for (auto it = windows_.find(window); it != windows_.end(); it = windows_.find(it->second.parent)) {
      if (!it->second.mapped) return false;
      if (it->second.parent == XCB_WINDOW_NONE) return true;
    }
    return false;
  }

 private:
  const HeardWindow* Find(HWND window) const {
    if (hidden_.contains(window)) return nullptr;
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
  }

  // The ICCCM's search, as the snapshot makes it: a window's children
  // first, the bottom one with WM_STATE winning, then the bottom child's
  // subtree first.
  xcb_window_t ClientIn(xcb_window_t frame) const {
    std::vector<xcb_window_t> pending{frame};
    while (!pending.empty()) {
      const xcb_window_t window = pending.back();
      pending.pop_back();
      xcb_window_t found = XCB_WINDOW_NONE;
      const auto& children = windows_.at(window).children;
      for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (windows_.at(*child).clientState) found = *child;
        pending.push_back(*child);
      }
      if (found != XCB_WINDOW_NONE) return found;
    }
    return XCB_WINDOW_NONE;
  }

  void HideFrame(xcb_window_t frame, xcb_window_t client) {
    std::vector<xcb_window_t> pending{frame};
    while (!pending.empty()) {
      const xcb_window_t window = pending.back();
      pending.pop_back();
      hidden_.insert(window);
      for (const xcb_window_t child : windows_.at(window).children) {
        if (child != client) pending.push_back(child);
      }
    }
  }

  const Windows& windows_;
  std::vector<xcb_window_t> top_;  // topmost first
  std::unordered_map<xcb_window_t, std::size_t> topIndex_;
  std::unordered_set<xcb_window_t> hidden_;
};

class XcbDesktopWatch final : public DesktopWatch {
 public:
  XcbDesktopWatch(std::unique_ptr<XcbConnection> connection, HWND applicationWindow)
      : connection_(std::move(connection)), c_(connection_->get()) {
    netName_ = connection_->Atom("_NET_WM_NAME");
    utf8String_ = connection_->Atom("UTF8_STRING");
    compoundText_ = connection_->Atom("COMPOUND_TEXT");
    wmState_ = connection_->Atom("WM_STATE");
    const xcb_screen_t* screen = connection_->ScreenOf(applicationWindow);
    if (screen == nullptr) return;
    root_ = screen->root;
    HeardWindow& root = windows_[root_];
    root.mapped = true;
    Read({root_});
  }

  int Descriptor() const override { return xcb_connection_has_error(c_) != 0 ? -1 : xcb_get_file_descriptor(c_); }

  std::unique_ptr<WindowHierarchy> Heard() override {
    if (lost_ || root_ == XCB_WINDOW_NONE) return nullptr;
    return std::make_unique<HeardHierarchy>(windows_, root_);
  }

  bool Drain() override {
    bool changed = false;
    for (;;) {
      std::vector<xcb_window_t> created;
      std::unordered_set<xcb_window_t> renamed;
      while (xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) {
        const bool known = Apply(static_cast<std::uint8_t>(event->response_type & 0x7f), event.get(), created, renamed);
        changed = changed || known;
      }
      if (lost_ && Descriptor() >= 0) {
        Reread();
        changed = true;
        continue;
      }
      if (created.empty() && renamed.empty()) break;
      Read(created);
      ReadNames(std::vector<xcb_window_t>(renamed.begin(), renamed.end()));
      // Their round trips read on: what came meanwhile wakes no one, so it
      // is taken now.
    }
    return changed;
  }

 private:
  // Takes one event into the heard windows; true when the tree may differ.
  bool Apply(std::uint8_t type, const xcb_generic_event_t* event, std::vector<xcb_window_t>& created,
             std::unordered_set<xcb_window_t>& renamed) {
    switch (type) {
      case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        if (windows_.contains(e->window)) return false;
        const auto parent = windows_.find(e->parent);
        if (parent == windows_.end()) return Lost();
        parent->second.children.push_back(e->window);  // made on top
        windows_[e->window].parent = e->parent;
        created.push_back(e->window);
        return true;
      }
      case XCB_DESTROY_NOTIFY:
        Remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return true;
      case XCB_MAP_NOTIFY:
        return SetMapped(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, true);
      case XCB_UNMAP_NOTIFY:
        return SetMapped(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window, false);
      case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        const auto window = windows_.find(e->window);
        const auto parent = windows_.find(e->parent);
        if (window == windows_.end() || parent == windows_.end()) return Lost();
        if (window->second.parent == e->parent) return false;
        Detach(e->window);
        window->second.parent = e->parent;
        parent->second.children.push_back(e->window);  // on top of its new siblings
        return true;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // Sent to both the window and its parent's listeners: once is enough.
        if (e->event == e->window) return false;
        return Restack(e->window, e->above_sibling, false);
      }
      case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        if (e->event == e->window) return false;
        return Restack(e->window, XCB_WINDOW_NONE, e->place == XCB_PLACE_ON_TOP);
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const auto window = windows_.find(e->window);
        if (window == windows_.end()) return false;
        if (e->atom == XCB_ATOM_WM_NAME || (netName_ != 0 && e->atom == netName_)) {
          renamed.insert(e->window);
          return true;
        }
        if (wmState_ != 0 && e->atom == wmState_) {
          window->second.clientState = e->state == XCB_PROPERTY_NEW_VALUE;
          return true;
        }
        return false;
      }
      default:
        // Errors for windows that vanished before they heard our wish.
        return false;
    }
  }

  bool Lost() {
    lost_ = true;
    return true;
  }

  bool SetMapped(xcb_window_t window, bool mapped) {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    it->second.mapped = mapped;
    return true;
  }

  void Detach(xcb_window_t window) {
    const auto parent = windows_.find(windows_.at(window).parent);
    if (parent == windows_.end()) return;
    auto& siblings = parent->second.children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }

  void Remove(xcb_window_t window) {
    if (!windows_.contains(window)) return;
    Detach(window);
    std::vector<xcb_window_t> pending{window};
    while (!pending.empty()) {
      const xcb_window_t w = pending.back();
      pending.pop_back();
      const auto it = windows_.find(w);
      if (it == windows_.end()) continue;
      pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
      windows_.erase(it);
    }
  }

  // Puts `window` right above `sibling`, at the bottom for none, or on top.
  bool Restack(xcb_window_t window, xcb_window_t sibling, bool onTop) {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    const auto parent = windows_.find(it->second.parent);
    if (parent == windows_.end()) return Lost();
    auto& siblings = parent->second.children;
    const std::vector<xcb_window_t> before = siblings;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    // Where it goes, counted from the bottom.
    std::size_t place = siblings.size();
    if (!onTop) {
      place = 0;
      if (sibling != XCB_WINDOW_NONE) {
        const auto below = std::find(siblings.begin(), siblings.end(), sibling);
        if (below == siblings.end()) {
          siblings = before;
          return Lost();
        }
        place = static_cast<std::size_t>(below - siblings.begin()) + 1;
      }
    }
    siblings.push_back(window);
    std::rotate(siblings.begin() + static_cast<std::ptrdiff_t>(place), siblings.end() - 1, siblings.end());
    return siblings != before;
  }

  // Listens to `windows` and reads them and everything below them, a level
  // at a time: one round trip a level, every request of a level out first.
  void Read(std::vector<xcb_window_t> level) {
    while (!level.empty()) {
      struct Asked {
        xcb_window_t window;
        xcb_query_tree_cookie_t tree;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_list_properties_cookie_t properties;
      };
      std::vector<Asked> asked;
      asked.reserve(level.size());
      for (const xcb_window_t w : level) {
        // Listening first: whatever changes after this is told.
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &kWindowEvents);
        asked.push_back({w, xcb_query_tree(c_, w), xcb_get_window_attributes(c_, w), xcb_list_properties(c_, w)});
      }
      std::vector<xcb_window_t> next;
      std::vector<xcb_window_t> named;
      for (const Asked& a : asked) {
        auto tree = xcb::Fetch(c_, a.tree, xcb_query_tree_reply);
        auto attributes = xcb::Fetch(c_, a.attributes, xcb_get_window_attributes_reply);
        auto properties = xcb::Fetch(c_, a.properties, xcb_list_properties_reply);
        const auto it = windows_.find(a.window);
        if (it == windows_.end()) continue;
        if (!tree || !attributes || !properties) {
          // Gone already; its DestroyNotify is on the way.
          continue;
        }
        HeardWindow& heard = it->second;
        if (a.window != root_) heard.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        const xcb_atom_t* atoms = xcb_list_properties_atoms(properties.reply.get());
        bool hasName = false;
        heard.clientState = false;
        for (int n = xcb_list_properties_atoms_length(properties.reply.get()) - 1; n >= 0; --n) {
          if (atoms[n] == XCB_ATOM_WM_NAME || (netName_ != 0 && atoms[n] == netName_)) hasName = true;
          if (wmState_ != 0 && atoms[n] == wmState_) heard.clientState = true;
        }
        if (hasName) named.push_back(a.window);
        // The server's order, bottom first. A child heard of already (made,
        // or moved here, before this window heard us) is read again too:
        // what happened to it here (its mapping) was told to nobody.
        const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
        std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree.reply.get()));
        for (const xcb_window_t child : order) {
          if (const auto known = windows_.find(child); known != windows_.end() && known->second.parent != a.window) {
            Detach(child);
          }
          windows_[child].parent = a.window;
          next.push_back(child);
        }
        windows_.at(a.window).children = std::move(order);
      }
      if (!named.empty()) ReadNames(named);
      level = std::move(next);
    }
    xcb_flush(c_);
  }

  void ReadNames(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return;
    const bool readNetName = netName_ != 0 && utf8String_ != 0;
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t w : windows) {
      cookies.emplace_back(
          readNetName ? xcb_get_property(c_, 0, w, netName_, utf8String_, 0, kNameLongs) : xcb_get_property_cookie_t{},
          xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kNameLongs));
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
      xcb::Result<xcb_get_property_reply_t> net;
      if (readNetName) net = xcb::Fetch(c_, cookies[i].first, xcb_get_property_reply);
      auto wm = xcb::Fetch(c_, cookies[i].second, xcb_get_property_reply);
      const auto it = windows_.find(windows[i]);
      if (it == windows_.end()) continue;
      it->second.text = WindowName(net.reply.get(), wm.reply.get(), utf8String_, compoundText_);
    }
  }

  // Starts again from what the server says now.
  void Reread() {
    lost_ = false;
    windows_.clear();
    HeardWindow& root = windows_[root_];
    root.mapped = true;
    Read({root_});
  }

  std::unique_ptr<XcbConnection> connection_;
  xcb_connection_t* c_;
  std::uint32_t netName_ = 0;
  std::uint32_t utf8String_ = 0;
  std::uint32_t compoundText_ = 0;
  std::uint32_t wmState_ = 0;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  Windows windows_;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<DesktopWatch> WatchXcbDesktop(const std::string& displayName, HWND applicationWindow) {
  auto connection = XcbConnection::Open(displayName.empty() ? nullptr : displayName.c_str());
  if (!connection) return nullptr;
  return std::make_unique<XcbDesktopWatch>(std::move(connection), applicationWindow);
}

}  // namespace vitrine
