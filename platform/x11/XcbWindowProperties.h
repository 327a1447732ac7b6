#pragma once

#include "platform/x11/BackendOnly.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/WindowProperties.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

// A property is read in pieces of this many bytes, and no further than the
// bound: a window's icons can run to megabytes, and one request for all of
// it would hold the connection and the memory for as long.
constexpr std::uint32_t kPropertyPieceBytes = 64 * 1024;
constexpr std::uint64_t kPropertyBoundBytes = 1024 * 1024;

// Atom names as the server has them, asked once each.
class AtomNames {
 public:
  // Asks for the names of those of `atoms` not known yet, every request
  // out before the first reply is read.
  void Learn(xcb_connection_t* c, const std::vector<std::uint32_t>& atoms);
  // Empty for an atom the server does not know (or not learned).
  const std::string& Name(std::uint32_t atom) const;

 private:
  std::unordered_map<std::uint32_t, std::string> names_;
};

// Every property of each of `windows`, in pieces up to the bound; one batch
// of requests a round (the list, the first pieces, the rest of those that
// are longer, the atom names). A window that is gone gives a list with
// `exists` false.
std::vector<WindowPropertyList> ReadWindowProperties(xcb_connection_t* c, AtomNames& names,
                                                     const std::vector<HWND>& windows);

// Watches `window` and `frame` (0: none) on a connection of its own to
// `displayName` (DISPLAY when empty). Null when no server answers.
std::unique_ptr<PropertyWatch> WatchXcbProperties(const std::string& displayName, HWND window, HWND frame);

}  // namespace vitrine
