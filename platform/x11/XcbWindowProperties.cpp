#include "platform/x11/XcbWindowProperties.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/x11/CompoundText.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

constexpr std::uint32_t kPieceLongs = kPropertyPieceBytes / 4;

using Wanted = std::vector<std::pair<HWND, std::uint32_t>>;

std::string ValueBytes(const xcb_get_property_reply_t& reply) {
  const int length = xcb_get_property_value_length(&reply);
  if (length <= 0) return {};
  return {static_cast<const char*>(xcb_get_property_value(&reply)), static_cast<std::size_t>(length)};
}

// Whether the values of `property` are atoms: by type, and for the one
// property whose readers take its values as atoms whatever its type.
bool HoldsAtoms(const WindowProperty& property) {
  return property.format == 32 && (property.type == XCB_ATOM_ATOM || property.nameText == "WM_PROTOCOLS");
}

std::vector<std::uint32_t> Longs(const std::string& bytes) {
  std::vector<std::uint32_t> values(bytes.size() / 4);
  if (!values.empty()) std::copy_n(bytes.data(), values.size() * 4, reinterpret_cast<char*>(values.data()));
  return values;
}

std::vector<std::string> CompoundTexts(std::string_view bytes) {
  std::vector<std::string> texts;
  const int maxChars = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    texts.push_back(CompoundTextToUtf8(bytes.substr(0, end), maxChars));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return texts;
}

// Each of `wanted` as the server holds it now; none for a property (or a
// window) that is not there.
std::vector<std::optional<WindowProperty>> ReadProperties(xcb_connection_t* c, AtomNames& names, const Wanted& wanted) {
  std::vector<xcb_get_property_cookie_t> cookies;
  cookies.reserve(wanted.size());
  for (const auto& [window, atom] : wanted) {
    cookies.push_back(xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kPieceLongs));
  }
  std::vector<std::optional<WindowProperty>> read(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    auto reply = xcb::Fetch(c, cookies[i], xcb_get_property_reply);
    if (!reply || reply->type == XCB_NONE) continue;
    WindowProperty& property = read[i].emplace();
    property.name = wanted[i].second;
    property.type = reply->type;
    property.format = reply->format;
    property.bytes = ValueBytes(*reply.reply);
    property.fullBytes = property.bytes.size() + reply->bytes_after;
  }

  // The rest of the longer ones, in pieces, every piece asked for at once.
  struct Piece {
    std::size_t index;
    xcb_get_property_cookie_t cookie;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!read[i] || !read[i]->Cut()) continue;
    const std::uint64_t end = std::min(read[i]->fullBytes, kPropertyBoundBytes);
    for (std::uint64_t at = read[i]->bytes.size(); at < end; at += kPropertyPieceBytes) {
      pieces.push_back({i, xcb_get_property(c, 0, wanted[i].first, wanted[i].second, XCB_GET_PROPERTY_TYPE_ANY,
                                            static_cast<std::uint32_t>(at / 4), kPieceLongs)});
    }
  }
  std::vector<bool> broken(read.size(), false);
  for (const Piece& piece : pieces) {
    auto reply = xcb::Fetch(c, piece.cookie, xcb_get_property_reply);
    WindowProperty& property = *read[piece.index];
    // Changed between the pieces: what was read stays, and the change's
    // own notice has it read again.
    if (broken[piece.index] || !reply || reply->type != property.type || reply->format != property.format) {
      broken[piece.index] = true;
      continue;
    }
    const std::string more = ValueBytes(*reply.reply);
    const std::size_t room = static_cast<std::size_t>(kPropertyBoundBytes) - property.bytes.size();
    property.bytes.append(more, 0, std::min(room, more.size()));
  }

  std::vector<std::uint32_t> atoms;
  for (const auto& property : read) {
    if (!property) continue;
    atoms.push_back(property->name);
    atoms.push_back(property->type);
  }
  names.Learn(c, atoms);
  atoms.clear();
  for (auto& property : read) {
    if (!property) continue;
    property->nameText = names.Name(property->name);
    property->typeText = names.Name(property->type);
    if (HoldsAtoms(*property)) {
      const std::vector<std::uint32_t> values = Longs(property->bytes);
      atoms.insert(atoms.end(), values.begin(), values.end());
    }
  }
  names.Learn(c, atoms);
  for (auto& property : read) {
    if (!property) continue;
    if (HoldsAtoms(*property)) {
      for (const std::uint32_t atom : Longs(property->bytes)) property->atomNames.push_back(names.Name(atom));
    }
    if (property->format == 8 && property->typeText == "COMPOUND_TEXT")
      property->texts = CompoundTexts(property->bytes);
  }
  return read;
}

class XcbPropertyWatch final : public PropertyWatch {
 public:
  XcbPropertyWatch(std::unique_ptr<XcbConnection> connection, HWND window, HWND frame)
      : connection_(std::move(connection)), window_(window), frame_(frame) {
    // Property changes alone: a mask of this connection's own, which no
    // other client's selection or the program's behaviour depends on.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (const HWND w : Watched()) xcb_change_window_attributes(connection_->get(), w, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_->get());
  }

  std::vector<WindowPropertyList> ReadAll() override {
    return ReadWindowProperties(connection_->get(), names_, Watched());
  }

  int Descriptor() const override {
    xcb_connection_t* c = connection_->get();
    return xcb_connection_has_error(c) != 0 ? -1 : xcb_get_file_descriptor(c);
  }

  std::vector<PropertyChange> Drain() override {
    xcb_connection_t* c = connection_->get();
    Wanted wanted;
    while (xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto& notify = *reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      const std::pair<HWND, std::uint32_t> key{notify.window, notify.atom};
      if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) wanted.push_back(key);
    }
    std::vector<PropertyChange> changes;
    if (wanted.empty()) return changes;
    std::vector<std::optional<WindowProperty>> read = ReadProperties(c, names_, wanted);
    std::vector<std::uint32_t> deleted;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (!read[i]) deleted.push_back(wanted[i].second);
    }
    names_.Learn(c, deleted);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      PropertyChange& change = changes.emplace_back();
      change.window = wanted[i].first;
      if (read[i]) {
        change.property = std::move(*read[i]);
      } else {
        change.deleted = true;
        change.property.name = wanted[i].second;
        change.property.nameText = names_.Name(wanted[i].second);
      }
    }
    return changes;
  }

 private:
  std::vector<HWND> Watched() const {
    std::vector<HWND> windows{window_};
    if (frame_ != 0 && frame_ != window_) windows.push_back(frame_);
    return windows;
  }

  std::unique_ptr<XcbConnection> connection_;
  HWND window_;
  HWND frame_;
  AtomNames names_;
};

}  // namespace

void AtomNames::Learn(xcb_connection_t* c, const std::vector<std::uint32_t>& atoms) {
  std::vector<std::pair<std::uint32_t, xcb_get_atom_name_cookie_t>> cookies;
  for (const std::uint32_t atom : atoms) {
    if (atom == XCB_ATOM_NONE || names_.contains(atom)) continue;
    if (std::any_of(cookies.begin(), cookies.end(), [&](const auto& asked) { return asked.first == atom; })) continue;
    cookies.emplace_back(atom, xcb_get_atom_name(c, atom));
  }
  for (const auto& [atom, cookie] : cookies) {
    auto reply = xcb::Fetch(c, cookie, xcb_get_atom_name_reply);
    // An atom the server does not know is remembered as such: it never
    // becomes known under the same number.
    std::string& name = names_[atom];
    if (reply) {
      name.assign(xcb_get_atom_name_name(reply.reply.get()),
                  static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.reply.get())));
    }
  }
}

const std::string& AtomNames::Name(std::uint32_t atom) const {
  static const std::string unknown;
  const auto it = names_.find(atom);
  return it == names_.end() ? unknown : it->second;
}

std::vector<WindowPropertyList> ReadWindowProperties(xcb_connection_t* c, AtomNames& names,
                                                     const std::vector<HWND>& windows) {
  std::vector<xcb_list_properties_cookie_t> cookies;
  cookies.reserve(windows.size());
  for (const HWND window : windows) cookies.push_back(xcb_list_properties(c, window));
  std::vector<WindowPropertyList> lists(windows.size());
  Wanted wanted;
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    lists[i].window = windows[i];
    auto reply = xcb::Fetch(c, cookies[i], xcb_list_properties_reply);
    if (!reply) continue;
    lists[i].exists = true;
    const xcb_atom_t* atoms = xcb_list_properties_atoms(reply.reply.get());
    const int count = xcb_list_properties_atoms_length(reply.reply.get());
    for (int k = 0; k < count; ++k) {
      wanted.emplace_back(windows[i], atoms[k]);
      owner.push_back(i);
    }
  }
  std::vector<std::optional<WindowProperty>> read = ReadProperties(c, names, wanted);
  for (std::size_t k = 0; k < read.size(); ++k) {
    // Deleted since it was listed: not there any more.
    if (read[k]) lists[owner[k]].properties.push_back(std::move(*read[k]));
  }
  return lists;
}

std::unique_ptr<PropertyWatch> WatchXcbProperties(const std::string& displayName, HWND window, HWND frame) {
  auto connection = XcbConnection::Open(displayName.empty() ? nullptr : displayName.c_str());
  if (!connection) return nullptr;
  return std::make_unique<XcbPropertyWatch>(std::move(connection), window, frame);
}

}  // namespace vitrine
