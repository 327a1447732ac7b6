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

class KWinSession;

// Hears, while it lives, that KWin added or removed a window, minimised,
// restored, renamed or activated one: a script of its own stays loaded in
// KWin and reports each change to the session's connection.
class KWinWatch {
 public:
  KWinWatch(const KWinWatch&) = delete;
  KWinWatch& operator=(const KWinWatch&) = delete;
  // Unloads the script.
  ~KWinWatch();

  // Readable when a change was heard since the last Drain.
  int Descriptor() const;
  // Takes what was heard, without waiting; true when anything was.
  bool Drain();

 private:
  friend class KWinSession;
  struct Impl;
  explicit KWinWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A window picked by a person through KWin: KWin shows its own crosshair,
// a left click picks the window under it, Escape or a right click cancels.
class KWinPick {
 public:
  enum class State { Running, Picked, Cancelled, Failed };

  KWinPick(const KWinPick&) = delete;
  KWinPick& operator=(const KWinPick&) = delete;
  // A pick still running goes on in KWin until the person ends it; its
  // answer is dropped.
  ~KWinPick();

  // Readable once the pick has ended.
  int Descriptor() const;
  State Current() const;
  // KWin's id of the window picked, once Picked.
  std::string PickedId() const;
  // Blocks until the pick ends.
  State Wait();

 private:
  friend class KWinSession;
  struct Shared;
  explicit KWinPick(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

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

  // Starts hearing KWin's changes to its windows; null when KWin did not
  // run the script within the bound.
  std::unique_ptr<KWinWatch> Watch(std::chrono::milliseconds bound = kKWinBound);

  // Starts a pick by a person (KWin's queryWindowInfo); it runs until they
  // click or cancel. KWin's crosshair is up when this returns (within the
  // bound), so the next click is the pick's.
  std::unique_ptr<KWinPick> BeginPick();

 private:
  friend class KWinWatch;
  struct Impl;
  explicit KWinSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What a user is told when KWin refuses the pictures: why, and how to
// install the desktop entry that grants them to `executable`.
std::string RefusalMessage(std::string_view executable);

}  // namespace vitrine::kwin
