#pragma once

// What KWin tells of the windows of a Plasma Wayland session: its native
// Wayland windows and its Xwayland windows alike. Plain values, for the
// rest of the program to read without Qt.

#include <cstdint>
#include <string>
#include <vector>

namespace vitrine::kwin {

// A rectangle in the compositor's screen coordinates (logical pixels).
struct ScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One window as KWin knows it.
struct KWinWindow {
  // KWin's own id of the window for the session, a uuid in braces
  // ("{0f3c...}"): what a picture of the window is asked for by.
  std::string InternalId;
  std::string Caption;
  // The Wayland app id, or WM_CLASS's class for an Xwayland window.
  std::string ResourceClass;
  // WM_CLASS's instance for an Xwayland window (often empty for a native one).
  std::string ResourceName;
  std::string DesktopFileName;
  std::int64_t Pid = 0;
  // With the decoration, and the client area alone.
  ScreenRect Frame;
  ScreenRect Client;
  bool Minimised = false;
  // Neither minimised nor hidden by KWin, and on the current desktop: what
  // an X11 window manager would keep mapped.
  bool Visible = false;
  // The window that has the keyboard.
  bool Active = false;
  // Neither minimised nor hidden by KWin, on the current desktop, and at
  // least in part on the screen: KWin pictures only such a window.
  bool Shown = false;
  // An X11 client through Xwayland, with its X window id (0 when KWin did
  // not report it); a native Wayland window has neither.
  bool Xwayland = false;
  std::uint32_t X11Window = 0;
  // The X window KWin framed it in (0 for a native window or when KWin did
  // not report it).
  std::uint32_t X11Frame = 0;
  // KWin's stacking position: a window with a higher one lies above.
  int Stacking = 0;
};

// Why KWin gave no answer to use.
enum class KWinFailure {
  None,
  // No session bus, or no KWin on it.
  NoSession,
  // No answer within the bound.
  TimedOut,
  // No picture: the window is minimised, or KWin gave none within the
  // bound (it pictures only a window that it shows: a wholly off-screen
  // one ends here).
  NotShown,
  // KWin refused this executable its window pictures (no desktop entry
  // grants them).
  NotAuthorised,
  // No such window (any more).
  Gone,
  // Anything else; the message says what.
  Other,
};

// The windows in KWin's order (the order of its client list), or why not.
struct KWinWindowList {
  std::vector<KWinWindow> Windows;
  KWinFailure Failure = KWinFailure::None;
  std::string Message;  // a sentence for the user when Failure is not None

  explicit operator bool() const { return Failure == KWinFailure::None; }
};

// The outcome of a window picture.
struct KWinCapture {
  KWinFailure Failure = KWinFailure::None;
  std::string Message;  // a sentence for the user when Failure is not None

  explicit operator bool() const { return Failure == KWinFailure::None; }
};

}  // namespace vitrine::kwin
