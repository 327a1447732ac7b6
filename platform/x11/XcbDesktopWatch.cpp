#include "platform/x11/XcbDesktopWatch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "platform/x11/HeardHierarchy.h"
#include "platform/x11/WindowName.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// What the tree is made of: the children of every window (their creation,
// destruction, mapping, stacking, reparenting) and their names and WM_STATE.
constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
// How long one call of Drain goes on taking events, and then reading new
// windows.
constexpr std::chrono::milliseconds kReadingTime{8};

// Events are read some time after the server sent them: under a burst, a
// window an event names may have moved or gone since, so an order rebuilt
// from the events alone can go wrong for good. What an event sets outright
// (mapped, WM_STATE, gone) is taken as told; a change of a window's
// children (made, moved in, restacked) only marks the parent, whose list
// is read again from the server once the events that have come are taken.
// Every later change of that list is told again, so once the desktop is
// still the lists are the server's.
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
    Reread();
  }

  int Descriptor() const override { return xcb_connection_has_error(c_) != 0 ? -1 : xcb_get_file_descriptor(c_); }

  std::unique_ptr<WindowHierarchy> Heard() override {
    if (root_ == XCB_WINDOW_NONE || Descriptor() < 0) return nullptr;
    return std::make_unique<HeardHierarchy>(windows_, root_);
  }

  bool Drain() override {
    bool changed = TakeEvents();
    if (!dirty_.empty() || !renamed_.empty() || !unread_.empty()) {
      changed = true;
      if (!dirty_.empty() || !renamed_.empty()) Settle();
      // A nest made deep or wide is read a level at a time within the time
      // a person does not notice; the rest at the next calls.
      const auto until = std::chrono::steady_clock::now() + kReadingTime;
      while (!unread_.empty() && std::chrono::steady_clock::now() < until) ReadLevel();
      xcb_flush(c_);
      // The round trips read on: what came meanwhile wakes no one, so it is
      // taken now; what it asks for waits for the next call.
      TakeEvents();
    }
    return changed;
  }

  bool Pending() const override { return eventsLeft_ || !dirty_.empty() || !renamed_.empty() || !unread_.empty(); }

  void Reread() override {
    if (root_ == XCB_WINDOW_NONE) return;
    windows_.clear();
    dirty_.clear();
    renamed_.clear();
    HeardWindow& root = windows_[root_];
    root.mapped = true;
    unread_ = {root_};
    while (!unread_.empty()) ReadLevel();
    xcb_flush(c_);
  }

 private:
  // Takes the events that have come, for as long as a person does not
  // notice: a client that changes its windows faster than they are taken
  // leaves the rest for the next call.
  bool TakeEvents() {
    bool changed = false;
    const auto until = std::chrono::steady_clock::now() + kReadingTime;
    eventsLeft_ = false;
    for (unsigned taken = 1;; ++taken) {
      xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)};
      if (!event) return changed;
      if (Apply(static_cast<std::uint8_t>(event->response_type & 0x7f), event.get())) changed = true;
      if (taken % 256 == 0 && std::chrono::steady_clock::now() >= until) {
        eventsLeft_ = true;
        return true;
      }
    }
  }

  // Takes one event into the heard windows; true when the tree may differ.
  bool Apply(std::uint8_t type, const xcb_generic_event_t* event) {
    switch (type) {
      case XCB_CREATE_NOTIFY:
        return MarkChildren(reinterpret_cast<const xcb_create_notify_event_t*>(event)->parent);
      case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        if (!windows_.contains(window)) return false;
        Detach(window);
        Remove(window);
        return true;
      }
      case XCB_MAP_NOTIFY:
        return SetMapped(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, true);
      case XCB_UNMAP_NOTIFY:
        return SetMapped(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window, false);
      case XCB_REPARENT_NOTIFY: {
        // Into the parent it has, too: the server puts it on top there.
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        bool marked = MarkChildren(e->event);
        marked = MarkChildren(e->parent) || marked;
        if (const auto window = windows_.find(e->window); window != windows_.end()) {
          marked = MarkChildren(window->second.parent) || marked;
        }
        return marked;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // Told to the window's own listeners and its parent's: the parent's
        // is the one about its place.
        if (e->event == e->window || Placed(e->window, e->event, e->above_sibling)) return false;
        return MarkChildren(e->event);
      }
      case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        return e->event != e->window && MarkChildren(e->event);
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const auto window = windows_.find(e->window);
        if (window == windows_.end()) return false;
        if (e->atom == XCB_ATOM_WM_NAME || (netName_ != 0 && e->atom == netName_)) {
          renamed_.insert(e->window);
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

  // The children of `parent` are to be read again. A window not heard of
  // is new, and is read with everything in it when its own parent's list
  // is.
  bool MarkChildren(xcb_window_t parent) {
    if (!windows_.contains(parent)) return false;
    dirty_.insert(parent);
    return true;
  }

  // Whether the heard windows already have `window` in `parent` right above
  // `sibling` (at the bottom for none), as a move or resize tells.
  bool Placed(xcb_window_t window, xcb_window_t parent, xcb_window_t sibling) const {
    const auto it = windows_.find(parent);
    if (it == windows_.end()) return true;  // not ours to place
    const auto& siblings = it->second.children;
    const auto at = std::find(siblings.begin(), siblings.end(), window);
    if (at == siblings.end()) return false;
    if (sibling == XCB_WINDOW_NONE) return at == siblings.begin();
    return at != siblings.begin() && *(at - 1) == sibling;
  }

  bool SetMapped(xcb_window_t window, bool mapped) {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    it->second.mapped = mapped;
    return true;
  }

  // Takes `window` out of its parent's list; its record stays.
  void Detach(xcb_window_t window) {
    const auto it = windows_.find(window);
    if (it == windows_.end()) return;
    const auto parent = windows_.find(it->second.parent);
    it->second.parent = XCB_WINDOW_NONE;
    if (parent == windows_.end()) return;
    auto& siblings = parent->second.children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }

  // Forgets a detached window and everything in it.
  void Remove(xcb_window_t window) {
    std::vector<xcb_window_t> pending{window};
    while (!pending.empty()) {
      const xcb_window_t w = pending.back();
      pending.pop_back();
      const auto it = windows_.find(w);
      if (it == windows_.end()) continue;
      pending.insert(pending.end(), it->second.children.begin(), it->second.children.end());
      windows_.erase(it);
      dirty_.erase(w);
      renamed_.erase(w);
    }
  }

  // Whether `window` is `ancestor` or inside it, as heard.
  bool Within(xcb_window_t window, xcb_window_t ancestor) const {
    for (auto it = windows_.find(window); it != windows_.end(); it = windows_.find(it->second.parent)) {
      if (it->first == ancestor) return true;
    }
    return false;
  }

  // Puts the server's list of `parent`'s children (bottom first) in place
  // of the heard one. A child new here (made, or moved in from elsewhere,
  // where what happened to it here was told to nobody) goes into `unread`
  // to be read with everything in it; a child no longer here is forgotten
  // unless another list of the same round claims it (`dropped` is looked
  // at once the round is over).
  void SetChildren(xcb_window_t parent, const xcb_window_t* children, int count, std::vector<xcb_window_t>& unread,
                   std::vector<xcb_window_t>& dropped) {
    const std::vector<xcb_window_t> old = std::move(windows_.at(parent).children);
    if (!old.empty()) {
      const std::unordered_set<xcb_window_t> listed(children, children + count);
      for (const xcb_window_t child : old) {
        if (listed.contains(child)) continue;
        if (const auto it = windows_.find(child); it != windows_.end() && it->second.parent == parent) {
          it->second.parent = XCB_WINDOW_NONE;
          dropped.push_back(child);
        }
      }
    }
    std::vector<xcb_window_t> order;
    order.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
      const xcb_window_t child = children[n];
      if (const auto known = windows_.find(child); known != windows_.end()) {
        const xcb_window_t was = known->second.parent;
        if (was != parent) {
          // Lists read at different moments of a burst can disagree; one
          // that would put a window inside itself waits for the next read,
          // which the change between them has asked for.
          if (Within(parent, child)) {
            dirty_.insert(parent);
            continue;
          }
          if (was != XCB_WINDOW_NONE) Detach(child);
          unread.push_back(child);
        }
        known->second.parent = parent;
      } else {
        windows_[child].parent = parent;
        unread.push_back(child);
      }
      order.push_back(child);
    }
    windows_.at(parent).children = std::move(order);
  }

  void Forget(const std::vector<xcb_window_t>& dropped) {
    for (const xcb_window_t window : dropped) {
      const auto it = windows_.find(window);
      if (it != windows_.end() && it->second.parent == XCB_WINDOW_NONE && window != root_) Remove(window);
    }
  }

  // Reads the lists of the marked parents again; what is new in them is to
  // be read.
  void Settle() {
    std::vector<std::pair<xcb_window_t, xcb_query_tree_cookie_t>> asked;
    asked.reserve(dirty_.size());
    for (const xcb_window_t parent : dirty_) asked.emplace_back(parent, xcb_query_tree(c_, parent));
    dirty_.clear();
    std::vector<xcb_window_t> unread;
    std::vector<xcb_window_t> dropped;
    for (const auto& [parent, cookie] : asked) {
      auto tree = xcb::Fetch(c_, cookie, xcb_query_tree_reply);
      // Gone: its DestroyNotify is on the way.
      if (!tree || !windows_.contains(parent)) continue;
      SetChildren(parent, xcb_query_tree_children(tree.reply.get()), xcb_query_tree_children_length(tree.reply.get()),
                  unread, dropped);
    }
    Forget(dropped);
    unread_.insert(unread_.end(), unread.begin(), unread.end());
    std::vector<xcb_window_t> renamed(renamed_.begin(), renamed_.end());
    renamed_.clear();
    ReadNames(renamed);
  }

  // Listens to the windows to be read and reads them, and has their
  // children read next: one round trip, every request out first.
  void ReadLevel() {
    std::vector<xcb_window_t> level;
    {
      std::unordered_set<xcb_window_t> once;
      for (const xcb_window_t w : unread_) {
        if (windows_.contains(w) && once.insert(w).second) level.push_back(w);
      }
      unread_.clear();
    }
    {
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
      std::vector<xcb_window_t> dropped;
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
        if (hasName) {
          named.push_back(a.window);
        } else {
          heard.text.clear();
        }
        // Every child is read, known or not: this window listens only from
        // now on, so what happened to its children here was told to nobody.
        const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
        const int count = xcb_query_tree_children_length(tree.reply.get());
        std::vector<xcb_window_t> unread;
        SetChildren(a.window, children, count, unread, dropped);
        const auto& order = windows_.at(a.window).children;
        next.insert(next.end(), order.begin(), order.end());
      }
      Forget(dropped);
      if (!named.empty()) ReadNames(named);
      unread_ = std::move(next);
    }
  }

  void ReadNames(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return;
    const std::vector<std::string> names =
        ReadWindowNames(c_, windows, {.netName = netName_, .utf8String = utf8String_, .compoundText = compoundText_});
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const auto it = windows_.find(windows[i]);
      if (it != windows_.end()) it->second.text = names[i];
    }
  }

  std::unique_ptr<XcbConnection> connection_;
  xcb_connection_t* c_;
  std::uint32_t netName_ = 0;
  std::uint32_t utf8String_ = 0;
  std::uint32_t compoundText_ = 0;
  std::uint32_t wmState_ = 0;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  HeardWindows windows_;
  // Parents whose children are read again at the next settling.
  std::unordered_set<xcb_window_t> dirty_;
  std::unordered_set<xcb_window_t> renamed_;
  // Windows heard of whose own state and children are still to be read.
  std::vector<xcb_window_t> unread_;
  // Events may have come that were not taken yet.
  bool eventsLeft_ = false;
};

}  // namespace

std::unique_ptr<DesktopWatch> WatchXcbDesktop(const std::string& displayName, HWND applicationWindow) {
  auto connection = XcbConnection::Open(displayName.empty() ? nullptr : displayName.c_str());
  if (!connection) return nullptr;
  return std::make_unique<XcbDesktopWatch>(std::move(connection), applicationWindow);
}

}  // namespace vitrine
