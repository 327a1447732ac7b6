#include "inventory/WindowEventText.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/base/Utf8.h"

namespace vitrine {
namespace {

// A value is shown up to this many characters of text.
constexpr int kShownChars = 200;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::string YesNo(bool value) { return value ? "YES" : "NO"; }

// Valid UTF-8 with every control character (C0, DEL, C1) as U+FFFD.
std::string Shown(std::string_view bytes) {
  const std::string valid = SanitizeUtf8(bytes, kShownChars);
  std::string shown;
  shown.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 || c == 0x7f) {
      shown += "\xEF\xBF\xBD";
    } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      shown += "\xEF\xBF\xBD";  // U+0080..U+009F
      ++i;
    } else {
      shown += valid[i];
    }
  }
  return shown;
}

std::string Quoted(std::string_view utf8) {
  std::string quoted = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string AtomText(std::uint32_t atom, const std::string& name) {
  return Hex(atom) + " (" + (name.empty() ? std::string("?") : Shown(name)) + ")";
}

const char* ModeName(std::uint8_t mode) {
  static constexpr const char* kNames[] = {"NotifyNormal", "NotifyGrab", "NotifyUngrab", "NotifyWhileGrabbed"};
  return mode < 4 ? kNames[mode] : "?";
}

const char* DetailName(std::uint8_t detail) {
  static constexpr const char* kNames[] = {"NotifyAncestor",    "NotifyVirtual",          "NotifyInferior",
                                           "NotifyNonlinear",   "NotifyNonlinearVirtual", "NotifyPointer",
                                           "NotifyPointerRoot", "NotifyDetailNone"};
  return detail < 8 ? kNames[detail] : "?";
}

const char* VisibilityName(std::uint8_t state) {
  static constexpr const char* kNames[] = {"VisibilityUnobscured", "VisibilityPartiallyObscured",
                                           "VisibilityFullyObscured"};
  return state < 3 ? kNames[state] : "?";
}

const char* KindName(WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::kCreate:
      return "CreateNotify";
    case WindowEventKind::kDestroy:
      return "DestroyNotify";
    case WindowEventKind::kMap:
      return "MapNotify";
    case WindowEventKind::kUnmap:
      return "UnmapNotify";
    case WindowEventKind::kConfigure:
      return "ConfigureNotify";
    case WindowEventKind::kReparent:
      return "ReparentNotify";
    case WindowEventKind::kGravity:
      return "GravityNotify";
    case WindowEventKind::kCirculate:
      return "CirculateNotify";
    case WindowEventKind::kProperty:
      return "PropertyNotify";
    case WindowEventKind::kFocusIn:
      return "FocusIn";
    case WindowEventKind::kFocusOut:
      return "FocusOut";
    case WindowEventKind::kVisibility:
      return "VisibilityNotify";
    case WindowEventKind::kExpose:
      return "Expose";
    case WindowEventKind::kEnter:
      return "EnterNotify";
    case WindowEventKind::kLeave:
      return "LeaveNotify";
    case WindowEventKind::kClientMessage:
      return "ClientMessage";
    case WindowEventKind::kEnded:
      break;
  }
  return "?";
}

std::string Position(std::int32_t x, std::int32_t y) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", x, y);
  return text;
}

std::string Size(const WindowEvent& e) {
  return "width " + std::to_string(e.width) + ", height " + std::to_string(e.height);
}

// Units of `format` bits in `bytes`, in the host's order; a cut unit is left out.
template <typename Unit>
std::vector<Unit> Units(const std::vector<std::uint8_t>& bytes) {
  std::vector<Unit> units(bytes.size() / sizeof(Unit));
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(Unit));
  return units;
}

std::string Numbers(const PropertyValue& v, bool isSigned) {
  std::string text;
  auto add = [&](long long n) { text += (text.empty() ? "" : ", ") + std::to_string(n); };
  if (v.format == 32) {
    for (const auto u : Units<std::uint32_t>(v.bytes))
      add(isSigned ? static_cast<std::int32_t>(u) : static_cast<long long>(u));
  } else if (v.format == 16) {
    for (const auto u : Units<std::uint16_t>(v.bytes))
      add(isSigned ? static_cast<std::int16_t>(u) : static_cast<long long>(u));
  } else {
    for (const auto u : v.bytes) add(isSigned ? static_cast<std::int8_t>(u) : static_cast<long long>(u));
  }
  return text;
}

std::string Texts(const PropertyValue& v, bool latin1) {
  // A list of texts is kept with a null byte after each.
  std::string text;
  std::string_view rest(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
  bool firstPiece = true;
  while (!rest.empty() || firstPiece) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    const std::string_view piece = rest.substr(0, end);
    if (!firstPiece) text += ", ";
    text += Quoted(Shown(latin1 ? std::string_view(Latin1ToUtf8(piece)) : piece));
    firstPiece = false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return text;
}

std::string ValueText(const PropertyValue& v) {
  std::string text;
  if (v.format == 8 && (v.type == "STRING" || v.type == "UTF8_STRING" || v.type == "COMPOUND_TEXT")) {
    text = Texts(v, v.type == "STRING");
  } else if (v.format == 32 && v.type == "ATOM") {
    for (std::size_t i = 0; i < v.atomNames.size(); ++i) {
      text += (i == 0 ? "" : ", ") + (v.atomNames[i].empty() ? std::string("?") : Shown(v.atomNames[i]));
    }
  } else if (v.type == "CARDINAL" || v.type == "INTEGER") {
    text = Numbers(v, v.type == "INTEGER");
  } else if (v.format == 32 && v.type == "WINDOW") {
    for (const auto w : Units<std::uint32_t>(v.bytes)) text += (text.empty() ? "" : ", ") + Hex(w);
  } else {
    char hex[4];
    for (const auto b : v.bytes) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      text += hex;
    }
    text = "0x" + text;
  }
  if (v.fullBytes > v.bytes.size()) text += ", ... (" + std::to_string(v.fullBytes) + " bytes)";
  return text;
}

std::string Details(const WindowEvent& e) {
  const std::string ew = "event " + Hex(e.eventWindow) + ", window " + Hex(e.window);
  switch (e.kind) {
    case WindowEventKind::kCreate:
      return "parent " + Hex(e.parent) + ", window " + Hex(e.window) + ", " + Position(e.x, e.y) + ", " + Size(e) +
             ", border_width " + std::to_string(e.borderWidth) + ", override " + YesNo(e.overrideRedirect);
    case WindowEventKind::kDestroy:
      return ew;
    case WindowEventKind::kMap:
      return ew + ", override " + YesNo(e.overrideRedirect);
    case WindowEventKind::kUnmap:
      return ew + ", from_configure " + YesNo(e.fromConfigure);
    case WindowEventKind::kConfigure:
      return ew + ", " + Position(e.x, e.y) + ", " + Size(e) + ", border_width " + std::to_string(e.borderWidth) +
             ", above " + Hex(e.above) + ", override " + YesNo(e.overrideRedirect);
    case WindowEventKind::kReparent:
      return ew + ", parent " + Hex(e.parent) + ", " + Position(e.x, e.y) + ", override " + YesNo(e.overrideRedirect);
    case WindowEventKind::kGravity:
      return ew + ", " + Position(e.x, e.y);
    case WindowEventKind::kCirculate:
      return ew + ", place " + (e.onTop ? "PlaceOnTop" : "PlaceOnBottom");
    case WindowEventKind::kProperty: {
      std::string text = "atom " + AtomText(e.atom, e.atomName) + ", time " + std::to_string(e.time) + ", state " +
                         (e.state == 0 ? "PropertyNewValue" : "PropertyDelete");
      if (e.state == 0) {
        text += e.value.typeAtom == 0
                    ? ", value gone"
                    : ", type " + (e.value.type.empty() ? Hex(e.value.typeAtom) : Shown(e.value.type)) + ", format " +
                          std::to_string(e.value.format) + ", value " + ValueText(e.value);
      }
      return text;
    }
    case WindowEventKind::kFocusIn:
    case WindowEventKind::kFocusOut:
      return std::string("mode ") + ModeName(e.mode) + ", detail " + DetailName(e.detail);
    case WindowEventKind::kVisibility:
      return std::string("state ") + VisibilityName(e.state);
    case WindowEventKind::kExpose:
      return Position(e.x, e.y) + ", " + Size(e) + ", count " + std::to_string(e.count);
    case WindowEventKind::kEnter:
    case WindowEventKind::kLeave:
      return "root " + Hex(e.root) + ", subw " + Hex(e.child) + ", time " + std::to_string(e.time) + ", " +
             Position(e.x, e.y) + ", root:" + Position(e.rootX, e.rootY) + ", mode " + ModeName(e.mode) + ", detail " +
             DetailName(e.detail) + ", same_screen " + YesNo(e.sameScreen) + ", focus " + YesNo(e.focus) + ", state " +
             std::to_string(e.buttons);
    case WindowEventKind::kClientMessage: {
      std::string text = "message_type " + AtomText(e.atom, e.atomName) + ", format " + std::to_string(e.format);
      if (!e.dataAtomName.empty()) text += ", message " + Shown(e.dataAtomName);
      PropertyValue data;
      data.format = e.format == 8 || e.format == 16 ? e.format : 32;
      data.bytes.assign(e.data.begin(), e.data.end());
      data.fullBytes = data.bytes.size();
      data.type = e.format == 8 ? "" : "CARDINAL";
      return text + ", data " + ValueText(data);
    }
    case WindowEventKind::kEnded:
      break;
  }
  return {};
}

std::string EndText(WatchEnd why) {
  switch (why) {
    case WatchEnd::kDestroyed:
      return "the window was destroyed: watch ended";
    case WatchEnd::kMissing:
      return "no such window: watch ended";
    case WatchEnd::kConnectionLost:
      return "the X server is gone: watch ended";
  }
  return "watch ended";
}

}  // namespace

EventGroup GroupOf(WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::kProperty:
      return EventGroup::kProperty;
    case WindowEventKind::kFocusIn:
    case WindowEventKind::kFocusOut:
      return EventGroup::kFocus;
    case WindowEventKind::kVisibility:
      return EventGroup::kVisibility;
    case WindowEventKind::kExpose:
      return EventGroup::kExpose;
    case WindowEventKind::kEnter:
    case WindowEventKind::kLeave:
      return EventGroup::kCrossing;
    case WindowEventKind::kClientMessage:
      return EventGroup::kClientMessage;
    case WindowEventKind::kEnded:
      return EventGroup::kWatch;
    default:
      return EventGroup::kStructure;
  }
}

std::string WindowEventKindName(WindowEventKind kind) {
  return kind == WindowEventKind::kEnded ? "WatchEnded" : KindName(kind);
}

std::string WindowEventText(const WindowEvent& e) {
  if (e.kind == WindowEventKind::kEnded) return EndText(e.ended);
  return std::string(KindName(e.kind)) + " event, serial " + std::to_string(e.serial) + ", synthetic " +
         YesNo(e.synthetic) + ", window " + Hex(e.eventWindow) + ", " + Details(e);
}

std::string WindowEventLine(const WindowEvent& e, std::int64_t originMs) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8lld ms  ", static_cast<long long>(e.receivedMs - originMs));
  return stamp + Hex(e.window) + " " + Quoted(Shown(e.caption)) + "  " + WindowEventText(e);
}

}  // namespace vitrine
