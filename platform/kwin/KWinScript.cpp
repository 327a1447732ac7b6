#include "platform/kwin/KWinScript.h"

#include <cstdio>

namespace vitrine::kwin {
namespace {

// `text` as a JavaScript string literal.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// KWin 5.27 hands resource names over as byte arrays (UTF-8), later versions
// as strings; the client list is clientList() in 5.27, windowList() later.
// The client area is clientGeometry where KWin has it (after 5.27); 5.27
// gives a native window's surface (bufferGeometry), and for an Xwayland
// window no more than its frame.
// Shown: as KWin pictures a window only when it is painted, not minimised or
// hidden, on the current desktop and not wholly off the screen.
constexpr std::string_view kBody = R"JS(
  function text(v) {
    if (v === undefined || v === null) return "";
    if (typeof v === "string") return v;
    try {
      var bytes = new Uint8Array(v), s = "";
      for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
      return decodeURIComponent(escape(s));
    } catch (e) { return String(v); }
  }
  function rect(g) { return g ? { x: g.x, y: g.y, width: g.width, height: g.height } : null; }
  var screen = workspace.virtualScreenGeometry;
  var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
  var out = [];
  for (var i = 0; i < list.length; i++) {
    var c = list[i], f = c.frameGeometry;
    var onScreen = f.x < screen.x + screen.width && f.x + f.width > screen.x &&
                   f.y < screen.y + screen.height && f.y + f.height > screen.y;
    var onDesktop = c.onAllDesktops || c.desktop === undefined || c.desktop === workspace.currentDesktop;
    var x11 = c.windowId !== undefined && c.windowId !== null && Number(c.windowId) > 0;
    out.push({ internalId: String(c.internalId), caption: text(c.caption), resourceClass: text(c.resourceClass),
               resourceName: text(c.resourceName), desktopFileName: text(c.desktopFileName), pid: c.pid,
               frame: rect(f), client: rect(c.clientGeometry || (x11 ? f : c.bufferGeometry)), minimized: !!c.minimized,
               shown: !c.minimized && !c.hidden && onDesktop && onScreen, xwayland: x11,
               windowId: x11 ? Number(c.windowId) : 0 });
  }
)JS";

}  // namespace

std::string ListingScript(std::string_view service, std::string_view path, std::string_view interfaceName,
                          std::string_view token) {
  std::string script = "(function () {";
  script += kBody;
  script += "  callDBus(" + Quoted(service) + ", " + Quoted(path) + ", " + Quoted(interfaceName) + ", \"Report\", " +
            Quoted(token) + ", JSON.stringify(out));\n})();\n";
  return script;
}

}  // namespace vitrine::kwin
