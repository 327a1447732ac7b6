#include "platform/x11/XcbEventWatch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/x11/WindowName.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// Only masks that any number of clients may select on a window: no button
// presses, no redirection, no pointer motion, so the watched program's
// grabs and its window manager's work go on as without the watch.
constexpr std::uint32_t kWatchedEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                                         XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                         XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_ENTER_WINDOW |
                                         XCB_EVENT_MASK_LEAVE_WINDOW;
// Each subwindow tells of its own children, so the whole subtree's
// structure events arrive, each once (through the parent).
constexpr std::uint32_t kSubtreeEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
// A property's value is read up to this many 32-bit units.
constexpr std::uint32_t kValueLongs = 64;
// One Drain reads for at most this long, so that the window it feeds stays
// responsive under any stream.
constexpr std::chrono::milliseconds kDrainBudget{20};

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class XcbEventWatch final : public WindowEventWatch {
 public:
  XcbEventWatch(std::unique_ptr<XcbConnection> connection, HWND window, bool includeChildren)
      : connection_(std::move(connection)), c_(connection_->get()), watched_(window) {
    connection_->InternAtoms({"_NET_WM_NAME", "UTF8_STRING", "COMPOUND_TEXT", "WM_PROTOCOLS"});
    netName_ = connection_->Atom("_NET_WM_NAME");
    utf8String_ = connection_->Atom("UTF8_STRING");
    compoundText_ = connection_->Atom("COMPOUND_TEXT");
    protocols_ = connection_->Atom("WM_PROTOCOLS");
    const std::uint32_t mask = kWatchedEvents | (includeChildren ? kSubtreeEvents : 0);
    // The caption first: once the watch listens, another client may see it
    // listening and destroy the window before a later read reached it.
    if (window != 0) ReadCaptions({window});
    if (window == 0 || !xcb::Check(c_, xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask))) {
      missing_ = true;
      return;
    }
    if (includeChildren) ListenBelow({window});
  }

  int Descriptor() const override { return over_ ? -1 : xcb_get_file_descriptor(c_); }
  bool Over() const override { return over_; }

  bool Drain(std::vector<WindowEvent>& events) override {
    if (over_) return false;
    if (missing_) {
      End(events, WatchEnd::kMissing);
      return false;
    }
    const auto end = std::chrono::steady_clock::now() + kDrainBudget;
    for (;;) {
      if (std::chrono::steady_clock::now() >= end) return true;
      std::vector<xcb::Owned<xcb_generic_event_t>> raw;
      while (xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c_)}) raw.push_back(std::move(event));
      if (raw.empty()) break;
      const std::int64_t now = NowMs();
      const std::size_t first = events.size();
      bool destroyed = false;
      for (const auto& event : raw) {
        std::optional<WindowEvent> e = Decode(event.get());
        if (!e) continue;
        e->receivedMs = now;
        destroyed = destroyed || (e->kind == WindowEventKind::kDestroy && e->window == watched_);
        events.push_back(std::move(*e));
      }
      Complete(events, first);
      // The reads above wait for replies, during which further events may
      // have been queued without waking the descriptor: take those too.
      if (destroyed) {
        End(events, WatchEnd::kDestroyed);
        return false;
      }
    }
    if (xcb_connection_has_error(c_) != 0) End(events, WatchEnd::kConnectionLost);
    return false;
  }

 private:
  void End(std::vector<WindowEvent>& events, WatchEnd why) {
    WindowEvent e;
    e.kind = WindowEventKind::kEnded;
    e.receivedMs = NowMs();
    e.window = watched_;
    e.eventWindow = watched_;
    if (const auto it = captions_.find(watched_); it != captions_.end()) e.caption = it->second;
    e.ended = why;
    events.push_back(std::move(e));
    over_ = true;
  }

  std::optional<WindowEvent> Decode(const xcb_generic_event_t* event) {
    WindowEvent e;
    e.serial = event->sequence;
    e.synthetic = (event->response_type & 0x80) != 0;
    switch (event->response_type & 0x7f) {
      case XCB_CREATE_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        e.kind = WindowEventKind::kCreate;
        e.eventWindow = r->parent;
        e.parent = r->parent;
        e.window = r->window;
        Place(e, r->x, r->y, r->width, r->height, r->border_width);
        e.overrideRedirect = r->override_redirect != 0;
        created_.push_back(r->window);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        e.kind = WindowEventKind::kDestroy;
        e.eventWindow = r->event;
        e.window = r->window;
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        e.kind = WindowEventKind::kMap;
        e.eventWindow = r->event;
        e.window = r->window;
        e.overrideRedirect = r->override_redirect != 0;
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        e.kind = WindowEventKind::kUnmap;
        e.eventWindow = r->event;
        e.window = r->window;
        e.fromConfigure = r->from_configure != 0;
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        e.kind = WindowEventKind::kConfigure;
        e.eventWindow = r->event;
        e.window = r->window;
        Place(e, r->x, r->y, r->width, r->height, r->border_width);
        e.above = r->above_sibling;
        e.overrideRedirect = r->override_redirect != 0;
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        e.kind = WindowEventKind::kReparent;
        e.eventWindow = r->event;
        e.window = r->window;
        e.parent = r->parent;
        e.x = r->x;
        e.y = r->y;
        e.overrideRedirect = r->override_redirect != 0;
        break;
      }
      case XCB_GRAVITY_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
        e.kind = WindowEventKind::kGravity;
        e.eventWindow = r->event;
        e.window = r->window;
        e.x = r->x;
        e.y = r->y;
        break;
      }
      case XCB_CIRCULATE_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        e.kind = WindowEventKind::kCirculate;
        e.eventWindow = r->event;
        e.window = r->window;
        e.onTop = r->place == XCB_PLACE_ON_TOP;
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        e.kind = WindowEventKind::kProperty;
        e.eventWindow = e.window = r->window;
        e.atom = r->atom;
        e.time = r->time;
        e.state = r->state;
        if (r->atom == XCB_ATOM_WM_NAME || (netName_ != 0 && r->atom == netName_)) renamed_.insert(r->window);
        break;
      }
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT: {
        const auto* r = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        e.kind = (event->response_type & 0x7f) == XCB_FOCUS_IN ? WindowEventKind::kFocusIn : WindowEventKind::kFocusOut;
        e.eventWindow = e.window = r->event;
        e.mode = r->mode;
        e.detail = r->detail;
        break;
      }
      case XCB_VISIBILITY_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        e.kind = WindowEventKind::kVisibility;
        e.eventWindow = e.window = r->window;
        e.state = r->state;
        break;
      }
      case XCB_EXPOSE: {
        const auto* r = reinterpret_cast<const xcb_expose_event_t*>(event);
        e.kind = WindowEventKind::kExpose;
        e.eventWindow = e.window = r->window;
        e.x = r->x;
        e.y = r->y;
        e.width = r->width;
        e.height = r->height;
        e.count = r->count;
        break;
      }
      case XCB_ENTER_NOTIFY:
      case XCB_LEAVE_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
        e.kind = (event->response_type & 0x7f) == XCB_ENTER_NOTIFY ? WindowEventKind::kEnter : WindowEventKind::kLeave;
        e.eventWindow = e.window = r->event;
        e.root = r->root;
        e.child = r->child;
        e.time = r->time;
        e.x = r->event_x;
        e.y = r->event_y;
        e.rootX = r->root_x;
        e.rootY = r->root_y;
        e.mode = r->mode;
        e.detail = r->detail;
        e.sameScreen = (r->same_screen_focus & 2) != 0;
        e.focus = (r->same_screen_focus & 1) != 0;
        e.buttons = r->state;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* r = reinterpret_cast<const xcb_client_message_event_t*>(event);
        e.kind = WindowEventKind::kClientMessage;
        e.eventWindow = e.window = r->window;
        e.atom = r->type;
        e.format = r->format;
        static_assert(sizeof(r->data) == 20);
        std::memcpy(e.data.data(), &r->data, e.data.size());
        break;
      }
      default:
        // Errors of requests for windows gone meanwhile, and kinds not asked.
        return std::nullopt;
    }
    return e;
  }

  static void Place(WindowEvent& e, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                    std::uint16_t border) {
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    e.borderWidth = border;
  }

  // Fills in what the events of `events` from `first` on need from the
  // server: property values, atom names, captions. Every request of a step
  // is sent before any reply is read.
  void Complete(std::vector<WindowEvent>& events, std::size_t first) {
    if (!created_.empty()) {
      ListenBelow(created_);
      created_.clear();
    }
    std::vector<HWND> unnamed(renamed_.begin(), renamed_.end());
    renamed_.clear();
    std::vector<std::uint32_t> atoms;
    std::vector<std::pair<std::size_t, xcb_get_property_cookie_t>> values;
    for (std::size_t i = first; i < events.size(); ++i) {
      WindowEvent& e = events[i];
      if (e.kind == WindowEventKind::kDestroy) continue;
      if (!captions_.contains(e.window) && std::find(unnamed.begin(), unnamed.end(), e.window) == unnamed.end()) {
        unnamed.push_back(e.window);
      }
      if (e.kind == WindowEventKind::kProperty || e.kind == WindowEventKind::kClientMessage) atoms.push_back(e.atom);
      if (e.kind == WindowEventKind::kClientMessage && e.format == 32 && protocols_ != 0 && e.atom == protocols_) {
        std::uint32_t named = 0;
        std::memcpy(&named, e.data.data(), sizeof named);
        atoms.push_back(named);
      }
      if (e.kind == WindowEventKind::kProperty && e.state == XCB_PROPERTY_NEW_VALUE) {
        values.emplace_back(i, xcb_get_property(c_, 0, e.window, e.atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kValueLongs));
      }
    }
    auto names = AskNames(atoms);
    ReadCaptions(unnamed);
    // The values' types, and the atoms that ATOM values hold, need names too.
    std::vector<std::uint32_t> more;
    for (auto& [index, cookie] : values) {
      auto reply = xcb::Fetch(c_, cookie, xcb_get_property_reply);
      if (!reply || reply->type == XCB_ATOM_NONE) continue;
      PropertyValue& v = events[index].value;
      v.format = reply->format;
      v.typeAtom = reply->type;
      const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.reply.get()));
      const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.reply.get()));
      v.bytes.assign(bytes, bytes + length);
      v.fullBytes = length + reply->bytes_after;
      more.push_back(reply->type);
      if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        for (std::size_t at = 0; at + 4 <= length; at += 4) {
          std::uint32_t atom = 0;
          std::memcpy(&atom, bytes + at, sizeof atom);
          more.push_back(atom);
        }
      }
    }
    TakeNames(std::move(names));
    TakeNames(AskNames(more));
    for (std::size_t i = first; i < events.size(); ++i) {
      WindowEvent& e = events[i];
      if (const auto it = captions_.find(e.window); it != captions_.end()) e.caption = it->second;
      // The watched window's caption stays for the line that ends the watch.
      if (e.kind == WindowEventKind::kDestroy && e.window != watched_) captions_.erase(e.window);
      if (e.atom != 0) e.atomName = AtomName(e.atom);
      if (e.kind == WindowEventKind::kClientMessage && e.format == 32 && protocols_ != 0 && e.atom == protocols_) {
        std::uint32_t named = 0;
        std::memcpy(&named, e.data.data(), sizeof named);
        e.dataAtomName = AtomName(named);
      }
      PropertyValue& v = e.value;
      if (v.typeAtom == 0) continue;
      v.type = AtomName(v.typeAtom);
      if (v.typeAtom == XCB_ATOM_ATOM && v.format == 32) {
        for (std::size_t at = 0; at + 4 <= v.bytes.size(); at += 4) {
          std::uint32_t atom = 0;
          std::memcpy(&atom, v.bytes.data() + at, sizeof atom);
          v.atomNames.push_back(AtomName(atom));
        }
      }
    }
  }

  using NameCookies = std::vector<std::pair<std::uint32_t, xcb_get_atom_name_cookie_t>>;

  NameCookies AskNames(const std::vector<std::uint32_t>& atoms) {
    NameCookies cookies;
    std::unordered_set<std::uint32_t> asked;
    for (const std::uint32_t atom : atoms) {
      if (atom == 0 || atomNames_.contains(atom) || !asked.insert(atom).second) continue;
      cookies.emplace_back(atom, xcb_get_atom_name(c_, atom));
    }
    return cookies;
  }

  void TakeNames(NameCookies cookies) {
    for (auto& [atom, cookie] : cookies) {
      auto reply = xcb::Fetch(c_, cookie, xcb_get_atom_name_reply);
      // An atom the server does not know keeps no name; shown by number.
      atomNames_[atom] = reply ? std::string(xcb_get_atom_name_name(reply.reply.get()),
                                             static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.reply.get())))
                               : std::string();
    }
  }

  std::string AtomName(std::uint32_t atom) const {
    const auto it = atomNames_.find(atom);
    return it == atomNames_.end() ? std::string() : it->second;
  }

  void ReadCaptions(const std::vector<HWND>& windows) {
    if (windows.empty()) return;
    const std::vector<std::string> names =
        ReadWindowNames(c_, windows, {.netName = netName_, .utf8String = utf8String_, .compoundText = compoundText_});
    for (std::size_t i = 0; i < windows.size(); ++i) captions_[windows[i]] = names[i];
  }

  // Listens to the children of every window below `level` (the windows
  // themselves included), a level at a time.
  void ListenBelow(std::vector<HWND> level) {
    while (!level.empty()) {
      std::vector<xcb_query_tree_cookie_t> trees;
      trees.reserve(level.size());
      for (const HWND w : level) {
        // Listening first: a child made after this is told.
        if (w != watched_) xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &kSubtreeEvents);
        trees.push_back(xcb_query_tree(c_, w));
      }
      std::vector<HWND> next;
      for (const auto cookie : trees) {
        auto tree = xcb::Fetch(c_, cookie, xcb_query_tree_reply);
        if (!tree) continue;  // gone already
        const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.reply.get()));
      }
      level = std::move(next);
    }
    xcb_flush(c_);
  }

  std::unique_ptr<XcbConnection> connection_;
  xcb_connection_t* c_;
  HWND watched_;
  std::uint32_t netName_ = 0;
  std::uint32_t utf8String_ = 0;
  std::uint32_t compoundText_ = 0;
  std::uint32_t protocols_ = 0;
  bool missing_ = false;
  bool over_ = false;
  std::unordered_map<HWND, std::string> captions_;
  std::unordered_map<std::uint32_t, std::string> atomNames_;
  std::vector<HWND> created_;
  std::unordered_set<HWND> renamed_;
};

}  // namespace

std::unique_ptr<WindowEventWatch> WatchXcbWindowEvents(const std::string& displayName, HWND window,
                                                       bool includeChildren) {
  auto connection = XcbConnection::Open(displayName.empty() ? nullptr : displayName.c_str());
  if (!connection) return nullptr;
  return std::make_unique<XcbEventWatch>(std::move(connection), window, includeChildren);
}

}  // namespace vitrine
