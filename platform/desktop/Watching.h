#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/desktop/WindowEvents.h"
#include "platform/desktop/WindowProperties.h"

namespace vitrine {

// What a desktop can be watched for.
enum class Watched {
  Desktop,     // windows appearing, vanishing, changing (DesktopWatch)
  Properties,  // one window's properties (PropertyWatch)
  Events,      // one window's events (WindowEventWatch)
};

// Listening to the desktop as it changes.
class Watching {
 public:
  virtual ~Watching() = default;

  // Empty when this desktop can be watched for `what`; else why not, a
  // sentence for the user.
  virtual std::string Absence(Watched what) const = 0;

  // Starts listening to the windows of the screen `applicationWindow` is
  // on; see DesktopWatch. Null when Absence(Watched::Desktop) says why, or
  // when the watch could not be started.
  virtual std::unique_ptr<DesktopWatch> WatchDesktop(HWND applicationWindow) = 0;

  // Starts watching the properties of `window` and of `frame` (0: none);
  // see PropertyWatch. Null when Absence(Watched::Properties) says why, or
  // when the watch could not be started.
  virtual std::unique_ptr<PropertyWatch> WatchProperties(HWND window, HWND frame) = 0;

  // Starts watching the events of `window` (with `includeChildren`, the
  // structure events of every window below it too); see WindowEventWatch.
  // Null when Absence(Watched::Events) says why, or when the watch could
  // not be started.
  virtual std::unique_ptr<WindowEventWatch> WatchWindowEvents(HWND window, bool includeChildren) = 0;
};

// The watching of a desktop that cannot tell of its changes.
class NoWatching final : public Watching {
 public:
  explicit NoWatching(std::string reason = "this desktop does not tell when its windows change")
      : reason_(std::move(reason)) {}

  std::string Absence(Watched) const override { return reason_; }
  std::unique_ptr<DesktopWatch> WatchDesktop(HWND) override { return nullptr; }
  std::unique_ptr<PropertyWatch> WatchProperties(HWND, HWND) override { return nullptr; }
  std::unique_ptr<WindowEventWatch> WatchWindowEvents(HWND, bool) override { return nullptr; }

 private:
  std::string reason_;
};

}  // namespace vitrine
