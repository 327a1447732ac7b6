#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace vitrine {

// The standard error box: `message` (see ErrorBoxText), the application
// title as caption, a stop icon and an OK button. Returns when the user has
// closed it.
void ShowErrorBox(const std::string& message);

// Marks the platform's own dialogs (the error box, the save dialog) while
// they are open: the program's windows are blocked by them, yet their
// closing is no activation of the main window, which a modal window of the
// program's own is. Counted on the application object, so that the error
// boxes of the help module, which has its own copy of this code, count
// too. Needs the application object.
class PlatformDialogScope {
 public:
  PlatformDialogScope();
  PlatformDialogScope(const PlatformDialogScope&) = delete;
  PlatformDialogScope& operator=(const PlatformDialogScope&) = delete;
  ~PlatformDialogScope();
  static bool AnyOpen();
};

// Shows the error box for a failure that escaped a handler.
void HandleException(const std::exception_ptr& failure);

// The one guard every event handler runs through: a failure ends the
// handler, the error box shows it, and the program goes on. Nothing of it
// crosses the form library's frames.
template <class Handler>
void RunGuarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

// `handler` wrapped for a signal connection: it receives the signal's
// arguments when it takes them, else none.
template <class Handler>
class GuardedHandler {
 public:
  explicit GuardedHandler(Handler handler) : handler_(std::move(handler)) {}

  template <class... Args>
  requires std::is_invocable_v<const Handler&, Args...>
  void operator()(Args&&... args) const noexcept {
    RunGuarded([&] { handler_(std::forward<Args>(args)...); });
  }

  template <class... Args>
  requires(sizeof...(Args) > 0 && !std::is_invocable_v<const Handler&, Args...> &&
           std::is_invocable_v<const Handler&>) void
  operator()(Args&&...) const noexcept {
    RunGuarded([&] { handler_(); });
  }

 private:
  Handler handler_;
};

template <class Handler>
GuardedHandler<Handler> Guarded(Handler handler) {
  return GuardedHandler<Handler>(std::move(handler));
}

}  // namespace vitrine
