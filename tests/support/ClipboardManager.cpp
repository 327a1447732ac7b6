#include "tests/support/ClipboardManager.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <memory>

#include "platform/x11/XcbReply.h"

namespace vitrine::testing {

namespace {

// An owner that takes longer than this to answer one conversion fails the
// hand-over rather than holding up the test.
constexpr int kAnswerMs = 15000;

template <class T>
xcb::Owned<T> Owned(T* p) {
  return xcb::Owned<T>(p);
}

void Notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(c);
}

}  // namespace

ClipboardManager::ClipboardManager() : c_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(c_) != 0) {
    ADD_FAILURE() << "no X server";
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  window_ = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  clipboard_ = Atom("CLIPBOARD");
  manager_ = Atom("CLIPBOARD_MANAGER");
  saveTargets_ = Atom("SAVE_TARGETS");
  targets_ = Atom("TARGETS");
  multiple_ = Atom("MULTIPLE");
  timestamp_ = Atom("TIMESTAMP");
  atomPair_ = Atom("ATOM_PAIR");
  incr_ = Atom("INCR");
  stop_ = Atom("VITRINE_TEST_STOP");
  xcb_set_selection_owner(c_, window_, manager_, XCB_CURRENT_TIME);
  const auto owner = Owned(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, manager_), nullptr));
  EXPECT_TRUE(owner && owner->owner == window_) << "CLIPBOARD_MANAGER is held by another client";
  server_ = std::thread([this] { Serve(); });
}

ClipboardManager::~ClipboardManager() {
  if (server_.joinable()) {
    // With no event mask the event goes to the window's creator: us.
    xcb_client_message_event_t stop{};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.window = window_;
    stop.type = stop_;
    xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
    xcb_flush(c_);
    server_.join();
  }
  xcb_disconnect(c_);
}

std::vector<std::string> ClipboardManager::Saved() {
  std::vector<xcb_atom_t> order;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    order = order_;
  }
  std::vector<std::string> names;
  for (const xcb_atom_t atom : order) names.push_back(Name(atom));
  return names;
}

std::string ClipboardManager::Failure() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

xcb_atom_t ClipboardManager::Atom(const char* name) {
  const auto reply = Owned(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : 0;
}

std::string ClipboardManager::Name(xcb_atom_t atom) {
  const auto reply = Owned(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

void ClipboardManager::Serve() {
  for (;;) {
    const auto event = Owned(xcb_wait_for_event(c_));
    if (!event) return;
    const int type = event->response_type & 0x7F;
    if (type == XCB_CLIENT_MESSAGE && reinterpret_cast<const xcb_client_message_event_t*>(event.get())->type == stop_) {
      return;
    }
    if (type != XCB_SELECTION_REQUEST) continue;
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
    if (request.selection == manager_ && request.target == saveTargets_) {
      const std::string failure = Save(request);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = failure;
      }
      // Done, either way: a zero-length NULL property, as for every
      // target that is done for its side effect.
      if (failure.empty() && request.property != XCB_ATOM_NONE) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_NONE, 32, 0,
                            nullptr);
      }
      Notify(c_, request, failure.empty() ? request.property : xcb_atom_t{XCB_ATOM_NONE});
    } else {
      Answer(request);
    }
  }
}

std::string ClipboardManager::Save(const xcb_selection_request_event_t& request) {
  const xcb_timestamp_t time = request.time;
  const xcb_atom_t list = Atom("VITRINE_MANAGER_TARGETS");
  if (!Convert(targets_, list, time)) return "the owner gave no TARGETS";
  Content targets;
  if (!Read(list, targets) || targets.format != 32) return "TARGETS unreadable";
  std::vector<xcb_atom_t> offered(targets.bytes.size() / 4);
  std::memcpy(offered.data(), targets.bytes.data(), offered.size() * 4);

  // One property a target, all asked for at once.
  std::vector<xcb_atom_t> pairs;
  for (const xcb_atom_t target : offered) {
    if (target == targets_ || target == multiple_ || target == timestamp_ || target == saveTargets_) continue;
    pairs.push_back(target);
    pairs.push_back(Atom(("VITRINE_MANAGER_" + std::to_string(pairs.size() / 2)).c_str()));
  }
  if (pairs.empty()) return "nothing offered";
  const xcb_atom_t multiple = Atom("VITRINE_MANAGER_MULTIPLE");
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, multiple, atomPair_, 32,
                      static_cast<std::uint32_t>(pairs.size()), pairs.data());
  if (!Convert(multiple_, multiple, time)) return "MULTIPLE refused";
  Content answered;
  if (!Read(multiple, answered) || answered.bytes.size() != pairs.size() * 4) return "MULTIPLE's list unreadable";
  std::memcpy(pairs.data(), answered.bytes.data(), answered.bytes.size());

  std::vector<xcb_atom_t> order;
  std::map<xcb_atom_t, Content> saved;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (pairs[i + 1] == XCB_ATOM_NONE) continue;  // refused by the owner
    Content content;
    if (!Read(pairs[i + 1], content)) return "a saved target unreadable";
    if (content.type == incr_) return "an INCR answer (not handled here)";
    order.push_back(pairs[i]);
    saved[pairs[i]] = std::move(content);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    order_ = order;
    saved_ = std::move(saved);
  }
  xcb_set_selection_owner(c_, window_, clipboard_, time);
  const auto owner = Owned(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
  return owner && owner->owner == window_ ? std::string() : "the clipboard could not be taken";
}

bool ClipboardManager::Convert(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time) {
  xcb_convert_selection(c_, window_, clipboard_, target, property, time);
  xcb_flush(c_);
  pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
  for (;;) {
    auto event = Owned(xcb_poll_for_event(c_));
    if (!event) {
      if (xcb_connection_has_error(c_) != 0 || poll(&fd, 1, kAnswerMs) <= 0) return false;
      continue;
    }
    const int type = event->response_type & 0x7F;
    if (type == XCB_SELECTION_REQUEST) {
      Answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
    } else if (type == XCB_SELECTION_NOTIFY) {
      const auto& notify = *reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (notify.requestor == window_ && notify.target == target) return notify.property != XCB_ATOM_NONE;
    }
  }
}

bool ClipboardManager::Read(xcb_atom_t property, Content& content) {
  const auto reply = Owned(xcb_get_property_reply(
      c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE || reply->bytes_after != 0) return false;
  content.type = reply->type;
  content.format = reply->format;
  const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  content.bytes.assign(bytes, bytes + xcb_get_property_value_length(reply.get()));
  return true;
}

void ClipboardManager::Answer(const xcb_selection_request_event_t& request) {
  const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  std::lock_guard<std::mutex> lock(mutex_);
  if (request.selection != clipboard_ || saved_.empty()) {
    Notify(c_, request, XCB_ATOM_NONE);
    return;
  }
  if (request.target == targets_) {
    std::vector<xcb_atom_t> offered{targets_};
    offered.insert(offered.end(), order_.begin(), order_.end());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(offered.size()), offered.data());
    Notify(c_, request, property);
    return;
  }
  const auto found = saved_.find(request.target);
  if (found == saved_.end()) {
    Notify(c_, request, XCB_ATOM_NONE);
    return;
  }
  const Content& content = found->second;
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, content.type, content.format,
                      static_cast<std::uint32_t>(content.bytes.size() / (content.format / 8)), content.bytes.data());
  Notify(c_, request, property);
}

}  // namespace vitrine::testing
