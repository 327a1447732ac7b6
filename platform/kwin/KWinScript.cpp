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
    var visible = !c.minimized && !c.hidden && onDesktop;
    out.push({ internalId: String(c.internalId), caption: text(c.caption), resourceClass: text(c.resourceClass),
               resourceName: text(c.resourceName), desktopFileName: text(c.desktopFileName), pid: c.pid,
               frame: rect(f), client: rect(c.clientGeometry || (x11 ? f : c.bufferGeometry)), minimized: !!c.minimized,
               visible: visible, shown: visible && onScreen, active: !!c.active, xwayland: x11,
               windowId: x11 ? Number(c.windowId) : 0, frameId: x11 && c.frameId ? Number(c.frameId) : 0,
               stacking: c.stackingOrder !== undefined ? Number(c.stackingOrder) : i });
  }
)JS";

// KWin 5.27's signals are clientAdded etc., later ones windowAdded etc.; a
// window's own signals are the same in both. (A signal's connect is called
// by its name in brackets: the program's own connects are kept apart by a
// search for the word, which need not stop at these.)
constexpr std::string_view kWatchBody = R"JS(
  function listen(signal, handler) { if (signal) signal["connect"](handler); }
  function follow(c) {
    listen(c.captionChanged, function () { tell("changed"); });
    listen(c.minimizedChanged, function () { tell("changed"); });
  }
  function on(names, handler) {
    for (var i = 0; i < names.length; i++) {
      if (workspace[names[i]]) { listen(workspace[names[i]], handler); return; }
    }
  }
  var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
  for (var i = 0; i < list.length; i++) follow(list[i]);
  on(["windowAdded", "clientAdded"], function (c) { follow(c); tell("changed"); });
  on(["windowRemoved", "clientRemoved"], function () { tell("changed"); });
  on(["windowActivated", "clientActivated"], function () { tell("changed"); });
  on(["currentDesktopChanged"], function () { tell("changed"); });
  tell("ready");
)JS";

}  // namespace

std::string WatchingScript(std::string_view service, std::string_view path, std::string_view interfaceName,
                           std::string_view token) {
  std::string script = "(function () {\n  function tell(what) { callDBus(";
  script += Quoted(service) + ", " + Quoted(path) + ", " + Quoted(interfaceName) + ", \"Report\", " + Quoted(token) +
            ", what); }";
  script += kWatchBody;
  script += "})();\n";
  return script;
}

std::string ListingScript(std::string_view service, std::string_view path, std::string_view interfaceName,
                          std::string_view token) {
  std::string script = "(function () {";
  script += kBody;
  script += "  callDBus(" + Quoted(service) + ", " + Quoted(path) + ", " + Quoted(interfaceName) + ", \"Report\", " +
            Quoted(token) + ", JSON.stringify(out));\n})();\n";
  return script;
}

}  // namespace vitrine::kwin
