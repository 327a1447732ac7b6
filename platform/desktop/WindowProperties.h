#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// One property of a window as the server holds it, with the names a reader
// needs to show it without asking the server again.
struct WindowProperty {
  std::uint32_t name = 0;  // the property's atom
  std::string nameText;    // its name
  std::uint32_t type = 0;  // the type's atom
  std::string typeText;    // its name
  int format = 0;          // 8, 16 or 32: the size of a value in bits
  // The values read, each in the host's byte order as the server sends
  // them to this client; at most the read's bound (see fullBytes).
  std::string bytes;
  // The property's whole length on the server, bytes; more than
  // bytes.size() when the read stopped at its bound.
  std::uint64_t fullBytes = 0;
  // For a value of type ATOM, and of the properties that name atoms
  // whatever their type (WM_PROTOCOLS): each atom's name, in order; empty
  // for an atom the server does not know.
  std::vector<std::string> atomNames;
  // For a value of type COMPOUND_TEXT: each of its null-separated texts in
  // UTF-8, as the window system reads that encoding.
  std::vector<std::string> texts;

  bool Cut() const { return fullBytes > bytes.size(); }
};

// The properties of one window, in the order the server lists them.
struct WindowPropertyList {
  HWND window = 0;
  bool exists = false;  // false: the window is gone; no properties
  std::vector<WindowProperty> properties;
};

// A property that changed since the last look: read again, or deleted.
struct PropertyChange {
  HWND window = 0;
  bool deleted = false;     // true: only property.name and nameText are set
  WindowProperty property;  // as it is now
};

// Watches the properties of a window (and of its frame) for as long as it
// exists, without changing what their programs are told: it asks only to
// hear of property changes, on a connection of its own.
class PropertyWatch {
 public:
  virtual ~PropertyWatch() = default;

  // Every property of each watched window as it is now: the window first,
  // then its frame when it has one.
  virtual std::vector<WindowPropertyList> ReadAll() = 0;
  // The descriptor to wait on for readability between calls of Drain; -1
  // when the watch has lost its server.
  virtual int Descriptor() const = 0;
  // The changes heard since the last call, each property once however
  // often it changed, read afresh; without waiting for more. Reading them
  // can take further notices off the connection, which the descriptor then
  // no longer tells of: after a call that gave changes, call again before
  // waiting on it.
  virtual std::vector<PropertyChange> Drain() = 0;
};

}  // namespace vitrine
