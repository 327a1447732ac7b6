#include "platform/x11/XcbWindowDetails.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/x11/WindowName.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

// WM_CLASS is two short strings; 64 units hold any sensible pair.
constexpr std::uint32_t kClassLongs = 64;
constexpr std::uint32_t kNameLongs = 256;

WindowIdentity Identity(const xcb_get_property_reply_t* wmClass, const xcb_get_property_reply_t* pid) {
  WindowIdentity identity;
  if (wmClass != nullptr) {
    const std::string_view bytes = PropertyBytes(*wmClass);
    const std::size_t end = bytes.find('\0');
    identity.instance = std::string(bytes.substr(0, end));
    if (end != std::string_view::npos) {
      const std::string_view rest = bytes.substr(end + 1);
      identity.className = std::string(rest.substr(0, rest.find('\0')));
    }
  }
  if (pid != nullptr && pid->format == 32 && xcb_get_property_value_length(pid) >= 4) {
    identity.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid));
  }
  return identity;
}

std::string VisualClassName(std::uint8_t visualClass) {
  switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
      return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
      return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
      return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
      return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
      return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR:
      return "DirectColor";
    default:
      return "unknown";
  }
}

std::string VisualClassOf(xcb_connection_t* c, std::uint32_t visual) {
  for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)); screen.rem > 0; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth)) {
      for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem > 0; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == visual) return VisualClassName(v.data->_class);
      }
    }
  }
  return {};
}

// The command name of a process of this machine; empty when there is none.
std::string CommandName(std::uint32_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::vector<WindowIdentity> ReadWindowIdentities(XcbConnection& connection, const std::vector<HWND>& windows) {
  xcb_connection_t* const c = connection.get();
  const std::uint32_t pidAtom = connection.Atom("_NET_WM_PID");
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(windows.size());
  for (const HWND w : windows) {
    cookies.emplace_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kClassLongs),
                         xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
  }
  std::vector<WindowIdentity> identities;
  identities.reserve(windows.size());
  for (const auto& [classCookie, pidCookie] : cookies) {
    auto wmClass = xcb::Fetch(c, classCookie, xcb_get_property_reply);
    auto pid = xcb::Fetch(c, pidCookie, xcb_get_property_reply);
    identities.push_back(Identity(wmClass.reply.get(), pidAtom != 0 ? pid.reply.get() : nullptr));
  }
  return identities;
}

WindowDetails ReadWindowDetails(XcbConnection& connection, HWND window) {
  xcb_connection_t* const c = connection.get();
  WindowDetails details;
  details.window = window;
  const xcb_screen_t* screen = connection.DefaultScreen();
  if (window == 0 || screen == nullptr) return details;
  const std::uint32_t netName = connection.Atom("_NET_WM_NAME");
  const std::uint32_t utf8String = connection.Atom("UTF8_STRING");
  const std::uint32_t compoundText = connection.Atom("COMPOUND_TEXT");
  const std::uint32_t pidAtom = connection.Atom("_NET_WM_PID");
  const std::uint32_t wmState = connection.Atom("WM_STATE");

  // One batch: every request out, then every reply read.
  const auto geometryCookie = xcb_get_geometry(c, window);
  const auto attributesCookie = xcb_get_window_attributes(c, window);
  const auto treeCookie = xcb_query_tree(c, window);
  const auto originCookie = xcb_translate_coordinates(c, window, screen->root, 0, 0);
  const auto netNameCookie = xcb_get_property(c, 0, window, netName, utf8String, 0, kNameLongs);
  const auto wmNameCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kNameLongs);
  const auto classCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kClassLongs);
  const auto pidCookie = xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
  const auto stateCookie = xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
  // The root's children tell a one-level frame without asking the parent.
  const auto rootTreeCookie = xcb_query_tree(c, screen->root);
  const auto machineCookie =
      xcb_get_property(c, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, kClassLongs);

  auto geometry = xcb::Fetch(c, geometryCookie, xcb_get_geometry_reply);
  auto attributes = xcb::Fetch(c, attributesCookie, xcb_get_window_attributes_reply);
  auto tree = xcb::Fetch(c, treeCookie, xcb_query_tree_reply);
  auto origin = xcb::Fetch(c, originCookie, xcb_translate_coordinates_reply);
  auto netNameReply = xcb::Fetch(c, netNameCookie, xcb_get_property_reply);
  auto wmNameReply = xcb::Fetch(c, wmNameCookie, xcb_get_property_reply);
  auto classReply = xcb::Fetch(c, classCookie, xcb_get_property_reply);
  auto pidReply = xcb::Fetch(c, pidCookie, xcb_get_property_reply);
  auto stateReply = xcb::Fetch(c, stateCookie, xcb_get_property_reply);
  auto machineReply = xcb::Fetch(c, machineCookie, xcb_get_property_reply);
  auto rootTree = xcb::Fetch(c, rootTreeCookie, xcb_query_tree_reply);
  if (!geometry || !attributes || !tree) return details;

  details.exists = true;
  details.title =
      WindowName(netName != 0 ? netNameReply.reply.get() : nullptr, wmNameReply.reply.get(), utf8String, compoundText);
  details.identity = Identity(classReply.reply.get(), pidAtom != 0 ? pidReply.reply.get() : nullptr);
  details.width = geometry->width;
  details.height = geometry->height;
  details.borderWidth = geometry->border_width;
  details.depth = geometry->depth;
  if (origin) {
    details.rootX = origin->dst_x - geometry->border_width;
    details.rootY = origin->dst_y - geometry->border_width;
  }
  details.visual = attributes->visual;
  details.visualClass = VisualClassOf(c, attributes->visual);
  details.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
  details.overrideRedirect = attributes->override_redirect != 0;
  details.mapState = attributes->map_state == XCB_MAP_STATE_VIEWABLE     ? WindowDetails::MapState::Viewable
                     : attributes->map_state == XCB_MAP_STATE_UNVIEWABLE ? WindowDetails::MapState::Unviewable
                                                                         : WindowDetails::MapState::Unmapped;
  details.managed = wmState != 0 && stateReply && stateReply->type != XCB_NONE;
  details.parent = tree->parent;
  details.children = xcb_query_tree_children_length(tree.reply.get());
  if (details.identity.pid && machineReply) {
    const std::string_view machine = PropertyBytes(*machineReply.reply);
    if (!machine.empty() && machine.substr(0, machine.find('\0')) == HostName()) {
      details.command = CommandName(*details.identity.pid);
    }
  }
  // The frame is the root's child that holds a managed window: its parent
  // for the usual one-level frame, further up for a nested one.
  if (details.managed && tree->parent != tree->root) {
    HWND up = tree->parent;
    if (rootTree) {
      const xcb_window_t* tops = xcb_query_tree_children(rootTree.reply.get());
      const xcb_window_t* end = tops + xcb_query_tree_children_length(rootTree.reply.get());
      if (std::find(tops, end, up) != end) {
        details.frame = up;
        return details;
      }
    }
    for (;;) {
      auto upTree = xcb::Fetch(c, xcb_query_tree(c, up), xcb_query_tree_reply);
      if (!upTree) break;
      if (upTree->parent == upTree->root) {
        details.frame = up;
        break;
      }
      up = upTree->parent;
    }
  }
  return details;
}

}  // namespace vitrine
