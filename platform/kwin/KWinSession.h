#pragma once

// Talks to KWin over the session bus: its window list and pictures of its
// windows, native Wayland and Xwayland ones alike. Every request is bounded
// in time and runs on a bus connection of this session's own, so a caller
// (the user-interface thread) waits at most the bound it gives, whatever
// KWin does meanwhile.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Bitmap32.h"
#include "platform/kwin/KWinWindows.h"

namespace vitrine::kwin {

// The longest a request waits for KWin unless told otherwise.
inline constexpr std::chrono::milliseconds kKWinBound{2000};

class KWinSession {
 public:
  // A connection of its own to the session bus that DBUS_SESSION_BUS_ADDRESS
  // names; null when there is none. The process must have its Qt
  // application object (the program's, or a test's) for as long as this
  // lives.
  static std::unique_ptr<KWinSession> Connect();

  KWinSession(const KWinSession&) = delete;
  KWinSession& operator=(const KWinSession&) = delete;
  ~KWinSession();

  // Whether KWin has its name on this bus.
  bool HasKWin(std::chrono::milliseconds bound = kKWinBound);

  // Every window of KWin's client list, read by a script that KWin runs and
  // that reports back to this connection.
  KWinWindowList ListWindows(std::chrono::milliseconds bound = kKWinBound);

  // The client area of the window whose KWin id is `internalId`, without its
  // decoration or the cursor, at its own resolution, into `picture` (its
  // size made the window's). `picture` is empty when this fails. Needs the
  // calling executable to be granted KWin's window pictures by an installed
  // desktop entry (NotAuthorised otherwise).
  KWinCapture CaptureWindow(std::string_view internalId, Bitmap32& picture,
                            std::chrono::milliseconds bound = kKWinBound);

 private:
  struct Impl;
  explicit KWinSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What a user is told when KWin refuses the pictures: why, and how to
// install the desktop entry that grants them to `executable`.
std::string RefusalMessage(std::string_view executable);

}  // namespace vitrine::kwin
