#include "inventory/XpropText.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "inventory/PropertyValues.h"
#include "inventory/PropertyWords.h"
#include "platform/base/Utf8.h"

namespace vitrine {
namespace {

std::string Octal(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\%03o", byte);
  return text;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// xprop's escapes for a STRING: quotes, backslashes, line feeds and tabs
// by name, every other byte outside printable ASCII in octal.
std::string EscapeBytes(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte >= 0x7f) {
      text += Octal(byte);
    } else {
      text += c;
    }
  }
  return text;
}

// The same for valid UTF-8: its characters beyond ASCII stay as they are.
std::string EscapeUtf8(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length > 1) {
      text.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    text += EscapeBytes(bytes.substr(i, 1));
    ++i;
  }
  return text;
}

// A window name as xprop prints it through the locale: control characters
// in octal, nothing else escaped; a byte that is no UTF-8 in octal too.
std::string EscapeName(std::string_view utf8) {
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8SequenceLength(utf8, i);
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (length > 1) {
      text.append(utf8.substr(i, length));
      i += length;
      continue;
    }
    text += byte < 0x20 || byte >= 0x7f ? Octal(byte) : std::string(1, utf8[i]);
    ++i;
  }
  return text;
}

std::string Quoted(const std::vector<std::string>& parts) {
  std::vector<std::string> quoted;
  quoted.reserve(parts.size());
  for (const std::string& part : parts) quoted.push_back("\"" + part + "\"");
  return Join(quoted, ", ");
}

std::string StringList(const WindowProperty& p) {
  std::vector<std::string> parts;
  for (const std::string_view part : NullSeparated(p.bytes)) parts.push_back(EscapeBytes(part));
  return Quoted(parts);
}

std::string Utf8List(const WindowProperty& p) {
  std::vector<std::string> parts;
  for (const std::string_view part : NullSeparated(p.bytes)) {
    const char* problem = Utf8Problem(part);
    std::string shown;
    if (problem != nullptr) {
      shown = "<Invalid UTF-8 string: ";
      shown += problem;
      shown += "> ";
    }
    shown += '"';
    shown += problem == nullptr ? EscapeUtf8(part) : EscapeBytes(part);
    shown += '"';
    parts.push_back(std::move(shown));
  }
  return Join(parts, ", ");
}

std::string NameList(const WindowProperty& p) {
  std::vector<std::string> parts;
  if (!p.texts.empty() || p.typeText == "COMPOUND_TEXT") {
    for (const std::string& text : p.texts) parts.push_back(EscapeName(text));
  } else {
    for (const std::string_view part : NullSeparated(p.bytes)) {
      parts.push_back(EscapeName(p.type == kStringAtom ? Latin1ToUtf8(part) : std::string(part)));
    }
  }
  return Quoted(parts);
}

std::string AtomList(const WindowProperty& p) {
  const std::vector<std::uint32_t> values = UnsignedValues(p);
  std::vector<std::string> parts;
  parts.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = i < p.atomNames.size() ? p.atomNames[i] : std::string();
    parts.push_back(name.empty() ? "undefined atom # " + Hex(values[i]) : name);
  }
  return Join(parts, ", ");
}

std::string Numbers(const WindowProperty& p, bool isSigned) {
  std::vector<std::string> parts;
  for (const std::uint32_t v : UnsignedValues(p)) {
    parts.push_back(isSigned ? std::to_string(SignedValue(v, p.format)) : std::to_string(v));
  }
  return Join(parts, ", ");
}

std::string HexList(const WindowProperty& p) {
  std::vector<std::string> parts;
  for (const std::uint32_t v : UnsignedValues(p)) parts.push_back(Hex(v));
  return Join(parts, ", ");
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text = ":\n";
  for (const std::string& line : lines) text += "\t\t" + line + "\n";
  return text;
}

std::string Icons(const WindowProperty& p) {
  std::string text = " = ";
  for (const IconSize& icon : IconSizes(p)) {
    text += "\tIcon (" + std::to_string(icon.width) + " x " + std::to_string(icon.height) + "):\n\n";
  }
  return text + "\n";
}

// What a property's name or type tells xprop of its form, and the size of
// value that form assumes (0: any).
enum class Form {
  Name,
  Command,
  Protocols,
  Hints,
  SizeHints,
  State,
  IconSize,
  Icon,
  String,
  Utf8,
  Cardinal,
  Integer,
  Atom,
  Id,
  Hex
};

Form FormOf(const WindowProperty& p) {
  const std::string& n = p.nameText;
  if (n == "WM_NAME" || n == "WM_ICON_NAME") return Form::Name;
  if (n == "WM_COMMAND") return Form::Command;
  if (n == "WM_PROTOCOLS") return Form::Protocols;
  if (n == "WM_HINTS") return Form::Hints;
  if (n == "WM_NORMAL_HINTS" || n == "WM_ZOOM_HINTS") return Form::SizeHints;
  if (n == "WM_STATE") return Form::State;
  if (n == "WM_ICON_SIZE") return Form::IconSize;
  if (n == "_NET_WM_ICON") return Form::Icon;
  const std::string& t = p.typeText;
  if (t == "WM_HINTS") return Form::Hints;
  if (t == "WM_SIZE_HINTS") return Form::SizeHints;
  if (t == "WM_STATE") return Form::State;
  if (t == "WM_ICON_SIZE") return Form::IconSize;
  if (t == "STRING") return Form::String;
  if (t == "UTF8_STRING") return Form::Utf8;
  if (t == "CARDINAL") return Form::Cardinal;
  if (t == "INTEGER") return Form::Integer;
  if (t == "ATOM") return Form::Atom;
  if (IdKind(t) != nullptr) return Form::Id;
  return Form::Hex;
}

int AssumedFormat(Form form) {
  switch (form) {
    case Form::Name:
    case Form::Command:
    case Form::String:
    case Form::Utf8:
      return 8;
    case Form::Cardinal:
    case Form::Integer:
    case Form::Hex:
      return 0;
    default:
      return 32;
  }
}

}  // namespace

std::string XpropText(const WindowProperty& p) {
  std::string text = p.nameText + "(" + p.typeText + ")";
  const Form form = FormOf(p);
  const int assumed = AssumedFormat(form);
  if (assumed != 0 && p.format != assumed) {
    return text + ": Type mismatch: assumed size " + std::to_string(assumed) + " bits, actual size " +
           std::to_string(p.format) + " bits.\n";
  }
  switch (form) {
    case Form::Name:
      text += " = " + NameList(p);
      break;
    case Form::Command:
      text += " = { " + StringList(p) + " }";
      break;
    case Form::Protocols:
      text += ": protocols  " + AtomList(p);
      break;
    case Form::Hints:
      text += Lines(HintLines(p));
      break;
    case Form::SizeHints:
      text += Lines(SizeHintLines(p));
      break;
    case Form::State:
      text += Lines(StateLines(p));
      break;
    case Form::IconSize:
      text += Lines(IconSizeLines(p));
      break;
    case Form::Icon:
      text += Icons(p);
      break;
    case Form::String:
      text += " = " + StringList(p);
      break;
    case Form::Utf8:
      text += " = " + Utf8List(p);
      break;
    case Form::Cardinal:
      text += " = " + Numbers(p, false);
      break;
    case Form::Integer:
      text += " = " + Numbers(p, true);
      break;
    case Form::Atom:
      text += " = " + AtomList(p);
      break;
    case Form::Id:
      text += std::string(": ") + IdKind(p.typeText) + " id # " + HexList(p);
      break;
    case Form::Hex:
      text += " = " + HexList(p);
      break;
  }
  if (text.back() != '\n') text += '\n';
  if (p.Cut()) {
    text += "\t(cut: " + std::to_string(p.bytes.size()) + " of " + std::to_string(p.fullBytes) + " bytes read)\n";
  }
  return text;
}

std::string XpropText(const WindowPropertyList& list) {
  std::string text;
  for (const WindowProperty& property : list.properties) text += XpropText(property);
  return text;
}

}  // namespace vitrine
