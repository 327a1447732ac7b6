#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/base/WindowHandle.h"
#include "platform/desktop/WindowPick.h"

namespace vitrine {

// Picking a window on the screen with the pointer.
class Picking {
 public:
  virtual ~Picking() = default;

  // Empty when this desktop offers a pick; else why not, a sentence for the
  // user.
  virtual std::string Absence() const = 0;

  // Starts picking a window on the screen `applicationWindow` is on (the
  // default screen for 0); see WindowPick. `listed` says which windows the
  // outline may stop at (any when empty). Null only when Absence() says
  // why; a pick that cannot take the pointer starts as Failed.
  virtual std::unique_ptr<WindowPick> BeginPick(HWND applicationWindow, ListedRule listed) = 0;
};

// Runs a whole pick on the default screen for a program without an event
// loop (the command line) and waits for its end.
PickResult RunPick(Picking& picking);

// The picking of a desktop that offers none.
class NoPicking final : public Picking {
 public:
  explicit NoPicking(std::string reason = "this desktop offers no window pick") : reason_(std::move(reason)) {}

  std::string Absence() const override { return reason_; }
  std::unique_ptr<WindowPick> BeginPick(HWND, ListedRule) override { return nullptr; }

 private:
  std::string reason_;
};

}  // namespace vitrine
