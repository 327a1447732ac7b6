#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace vitrine {

// The standard error box: `message` (see ErrorBoxText), the application
// title as caption, a stop icon and an OK button. Returns when the user has
// closed it.
void ShowErrorBox(const std::string& message);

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

// `handler` wrapped for a signal connection; it receives the signal's
// arguments when it takes them, else none.
template <class Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)](auto&&... args) {
    RunGuarded([&] {
      if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>) {
        handler(std::forward<decltype(args)>(args)...);
      } else {
        handler();
      }
    });
  };
}

}  // namespace vitrine
