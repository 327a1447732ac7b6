#include "platform/desktop/WindowPictures.h"

#include <utility>

namespace vitrine {

WindowDC::WindowDC(WindowDC&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), window_(std::exchange(other.window_, 0)) {}

WindowDC& WindowDC::operator=(WindowDC&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = std::exchange(other.owner_, nullptr);
    window_ = std::exchange(other.window_, 0);
  }
  return *this;
}

void WindowDC::Release() noexcept {
  if (WindowPictures* owner = std::exchange(owner_, nullptr)) owner->ReleaseDC(window_, *this);
  window_ = 0;
}

}  // namespace vitrine
