#include "inventory/WindowDetailsText.h"

#include <cstdio>

#include "inventory/HandleText.h"

namespace vitrine {
namespace {

std::string Handle(HWND window) {
  char lower[16];
  std::snprintf(lower, sizeof lower, "0x%x", window);
  return HandleDecimal(window) + " ($" + HandleHex(window) + ", " + lower + ")";
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ProcessText(const WindowDetails& d) {
  std::string process = "(unknown)";
  if (d.identity.pid) {
    process = std::to_string(*d.identity.pid);
    if (!d.command.empty()) process += " (" + d.command + ")";
  }
  return process;
}

// A window without an X window: what its desktop tells of it.
std::string NamedWindowText(const WindowDetails& d) {
  std::string text;
  const auto line = [&](const char* name, const std::string& value) {
    text += name;
    text += ": ";
    text += value;
    text += '\n';
  };
  line("Window", d.name + " (a native Wayland window, without an X11 handle)");
  line("Title", d.title.empty() ? "(none)" : Quoted(d.title));
  line("App id", d.identity.className.empty() ? "(none)" : Quoted(d.identity.className));
  line("Desktop file", d.desktopFile.empty() ? "(none)" : Quoted(d.desktopFile));
  line("Process id", ProcessText(d));
  line("Position on the screen", std::to_string(d.rootX) + ", " + std::to_string(d.rootY));
  line("Size", std::to_string(d.width) + " x " + std::to_string(d.height) + " (client area, as grabbed)");
  line("Shown",
       d.mapState == WindowDetails::MapState::Viewable ? "yes" : "no (minimised, hidden or on another desktop)");
  return text;
}

}  // namespace

std::string WindowDetailsText(const WindowDetails& d) {
  if (!d.exists) return "Window " + Handle(d.window) + " no longer exists.\n";
  std::string text;
  const auto line = [&](const char* name, const std::string& value) {
    text += name;
    text += ": ";
    text += value;
    text += '\n';
  };
  if (!d.name.empty()) return NamedWindowText(d);
  line("Window", Handle(d.window));
  line("Title", d.title.empty() ? "(none)" : Quoted(d.title));
  line("WM_CLASS", d.identity.instance.empty() && d.identity.className.empty()
                       ? "(none)"
                       : Quoted(d.identity.instance) + ", " + Quoted(d.identity.className));
  line("Process id", ProcessText(d));
  line("Position on the root", std::to_string(d.rootX) + ", " + std::to_string(d.rootY));
  line("Size", std::to_string(d.width) + " x " + std::to_string(d.height) + " (client area, as grabbed)");
  line("Border width", std::to_string(d.borderWidth));
  line("Depth", std::to_string(d.depth));
  char visual[16];
  std::snprintf(visual, sizeof visual, "0x%x", d.visual);
  line("Visual", d.visualClass.empty() ? std::string(visual) : std::string(visual) + " " + d.visualClass);
  line("Class", d.inputOnly ? "InputOnly" : "InputOutput");
  const char* map = d.mapState == WindowDetails::MapState::Viewable     ? "IsViewable"
                    : d.mapState == WindowDetails::MapState::Unviewable ? "IsUnviewable"
                                                                        : "IsUnMapped";
  line("Map state", map);
  line("Override-redirect", YesNo(d.overrideRedirect));
  line("Window manager client (WM_STATE)", YesNo(d.managed));
  line("Frame", d.frame == 0 ? "(none)" : Handle(d.frame));
  line("Parent", Handle(d.parent));
  line("Children", std::to_string(d.children));
  return text;
}

}  // namespace vitrine
