#include "platform/x11/FormLibraryX11.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vitrine {
namespace {

// Far more pairs than any owner offers targets; a longer list is refused
// rather than read.
constexpr std::uint32_t kMaxAtoms = 2 * 1024;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

void Refuse(xcb_connection_t* c, const xcb_selection_request_event_t& request) {
  // 32 bytes, as every event sent must be.
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = XCB_ATOM_NONE;
  // A requestor gone meanwhile answers with an error nobody needs.
  xcb_discard_reply(c, xcb_send_event_checked(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                                              reinterpret_cast<const char*>(&notify))
                           .sequence);
  xcb_flush(c);
}

xcb_connection_t* FormLibraryConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

bool SelectionRequestGuard::FromClipboardManager(void* connection, std::uint32_t requestor) const {
  auto* c = static_cast<xcb_connection_t*>(connection);
  Owned<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboardManager_), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
  // The server gives each client its own range of resource ids: the same
  // bits above the mask name the same client.
  const std::uint32_t mask = xcb_get_setup(c)->resource_id_mask;
  return (requestor & ~mask) == (owner->owner & ~mask);
}

void KeepTransientFor(QWindow& window, QWindow& owner) {
  xcb_connection_t* c = FormLibraryConnection();
  if (c == nullptr) return;
  const auto ownerId = static_cast<xcb_window_t>(owner.winId());
  // A window gone meanwhile answers with an error nobody needs.
  xcb_discard_reply(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                                                   XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId)
                           .sequence);
  xcb_flush(c);
}

void SelectionRequestGuard::Install() {
  xcb_connection_t* c = FormLibraryConnection();
  if (c == nullptr) return;
  connection_ = c;
  const xcb_intern_atom_cookie_t multiple = xcb_intern_atom(c, 0, 8, "MULTIPLE");
  const xcb_intern_atom_cookie_t atomPair = xcb_intern_atom(c, 0, 9, "ATOM_PAIR");
  const xcb_intern_atom_cookie_t manager = xcb_intern_atom(c, 0, 17, "CLIPBOARD_MANAGER");
  Owned<xcb_intern_atom_reply_t> m(xcb_intern_atom_reply(c, multiple, nullptr));
  Owned<xcb_intern_atom_reply_t> p(xcb_intern_atom_reply(c, atomPair, nullptr));
  Owned<xcb_intern_atom_reply_t> cm(xcb_intern_atom_reply(c, manager, nullptr));
  if (!m || !p || !cm) return;
  multiple_ = m->atom;
  atomPair_ = p->atom;
  clipboardManager_ = cm->atom;
  QCoreApplication::instance()->installNativeEventFilter(this);
}

bool SelectionRequestGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (connection_ == nullptr || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
  const auto& request = *static_cast<const xcb_selection_request_event_t*>(message);
  if (request.target != multiple_) return false;
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (request.property == XCB_ATOM_NONE || !FromClipboardManager(c, request.requestor)) {
    Refuse(c, request);
    return true;
  }
  // One atom more than allowed shows a list too long without reading it.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(c, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxAtoms + 1);
  xcb_generic_error_t* error = nullptr;
  Owned<xcb_get_property_reply_t> list(xcb_get_property_reply(c, cookie, &error));
  std::free(error);
  const std::uint32_t atoms = list && list->format == 32 ? list->value_len : 0;
  // ATOM_PAIR by the rules; some older requestors say ATOM.
  const bool typed = list && (list->type == atomPair_ || list->type == XCB_ATOM_ATOM);
  const bool wellFormed =
      typed && list->format == 32 && list->bytes_after == 0 && atoms > 0 && atoms <= kMaxAtoms && atoms % 2 == 0;
  if (!wellFormed) {
    Refuse(c, request);
    return true;
  }
  // The form library reads the list again: put back the one checked, so a
  // requestor that changes it between the two reads must do so within our
  // two requests, sent together.
  xcb_discard_reply(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                                   list->type, 32, atoms, xcb_get_property_value(list.get()))
                           .sequence);
  return false;
}

}  // namespace vitrine
