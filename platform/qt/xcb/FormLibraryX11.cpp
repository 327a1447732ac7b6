#include "platform/qt/xcb/FormLibraryX11.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>
#include <vector>

#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// Far more pairs than any owner offers targets; a longer list is refused
// rather than read.
constexpr std::uint32_t kMaxAtoms = 2 * 1024;

// Tells the requestor where its answer lies (none: refused).
void Notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property) {
  // 32 bytes, as every event sent must be.
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  // A requestor gone meanwhile answers with an error nobody needs.
  xcb_discard_reply(c, xcb_send_event_checked(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                                              reinterpret_cast<const char*>(&notify))
                           .sequence);
  xcb_flush(c);
}

void Refuse(xcb_connection_t* c, const xcb_selection_request_event_t& request) { Notify(c, request, XCB_ATOM_NONE); }

xcb_connection_t* FormLibraryConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

bool SelectionRequestGuard::FromClipboardManager(void* connection, std::uint32_t requestor) const {
  auto* c = static_cast<xcb_connection_t*>(connection);
  const auto owner = xcb::Fetch(c, xcb_get_selection_owner(c, clipboardManager_), xcb_get_selection_owner_reply);
  if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
  // The server gives each client its own range of resource ids: the same
  // bits above the mask name the same client.
  const std::uint32_t mask = xcb_get_setup(c)->resource_id_mask;
  return (requestor & ~mask) == (owner->owner & ~mask);
}

unsigned SelectionRequestGuard::Atom(const QByteArray& name) {
  if (const auto known = atoms_.constFind(name); known != atoms_.constEnd()) return known.value();
  auto* c = static_cast<xcb_connection_t*>(connection_);
  const auto reply = xcb::Fetch(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
                                xcb_intern_atom_reply);
  if (!reply) return 0;
  atoms_.insert(name, reply->atom);
  return reply->atom;
}

// Keeps the targets offered while the form library's clipboard holds
// pictures alone, none otherwise.
void SelectionRequestGuard::ClipboardChanged() {
  offered_.clear();
  const QClipboard* clipboard = QGuiApplication::clipboard();
  // Asked of a clipboard it does not own, the form library would ask the
  // owner over the wire.
  if (!clipboard->ownsClipboard()) return;
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return;
  std::vector<std::uint32_t> types;
  for (const QString& type : data->formats()) {
    // The form library offers these, and every type that is not a picture,
    // under further names of its own.
    if (!type.startsWith(QLatin1String("image/")) || type == QLatin1String("image/ppm") ||
        type == QLatin1String("image/pbm")) {
      return;
    }
    const unsigned atom = Atom(type.toLatin1());
    if (atom == 0) return;
    types.push_back(atom);
  }
  if (types.empty()) return;
  offered_ = {timestamp_, targets_, multiple_, saveTargets_};
  offered_.insert(offered_.end(), types.begin(), types.end());
}

bool SelectionRequestGuard::AnswerTargets(const void* event) {
  if (offered_.empty()) return false;
  const auto& request = *static_cast<const xcb_selection_request_event_t*>(event);
  auto* c = static_cast<xcb_connection_t*>(connection_);
  // A requestor of the oldest kind names no property: the target is it.
  const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  // A requestor gone meanwhile answers with an error nobody needs.
  xcb_discard_reply(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                                   32, static_cast<std::uint32_t>(offered_.size()), offered_.data())
                           .sequence);
  Notify(c, request, property);
  return true;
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

bool SelectionRequestGuard::Install() {
  xcb_connection_t* c = FormLibraryConnection();
  if (c == nullptr) return false;
  connection_ = c;
  const xcb_intern_atom_cookie_t multiple = xcb_intern_atom(c, 0, 8, "MULTIPLE");
  const xcb_intern_atom_cookie_t atomPair = xcb_intern_atom(c, 0, 9, "ATOM_PAIR");
  const xcb_intern_atom_cookie_t manager = xcb_intern_atom(c, 0, 17, "CLIPBOARD_MANAGER");
  const auto m = xcb::Fetch(c, multiple, xcb_intern_atom_reply);
  const auto p = xcb::Fetch(c, atomPair, xcb_intern_atom_reply);
  const auto cm = xcb::Fetch(c, manager, xcb_intern_atom_reply);
  if (!m || !p || !cm) return false;
  multiple_ = m->atom;
  atomPair_ = p->atom;
  clipboardManager_ = cm->atom;
  clipboard_ = Atom("CLIPBOARD");
  targets_ = Atom("TARGETS");
  timestamp_ = Atom("TIMESTAMP");
  saveTargets_ = Atom("SAVE_TARGETS");
  if (clipboard_ == 0 || targets_ == 0 || timestamp_ == 0 || saveTargets_ == 0) return false;
  QCoreApplication::instance()->installNativeEventFilter(this);
  return true;
}

bool SelectionRequestGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (connection_ == nullptr || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
  const auto& request = *static_cast<const xcb_selection_request_event_t*>(message);
  if (request.target == targets_ && request.selection == clipboard_) return AnswerTargets(&request);
  if (request.target != multiple_) return false;
  auto* c = static_cast<xcb_connection_t*>(connection_);
  if (request.property == XCB_ATOM_NONE || !FromClipboardManager(c, request.requestor)) {
    Refuse(c, request);
    return true;
  }
  // One atom more than allowed shows a list too long without reading it.
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(c, 0, request.requestor, request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxAtoms + 1);
  const auto list = xcb::Fetch(c, cookie, xcb_get_property_reply);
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
                                                   list->type, 32, atoms, xcb_get_property_value(list.reply.get()))
                           .sequence);
  return false;
}

}  // namespace vitrine
