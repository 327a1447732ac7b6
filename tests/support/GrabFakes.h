#pragma once

// In-memory stand-ins for the grab's collaborators, for the rule tables.

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "grab/ZeroSizeNotice.h"
#include "platform/desktop/StretchNearest.h"
#include "platform/desktop/WindowPictures.h"
#include "platform/imageview/GrabTarget.h"

namespace vitrine::testing {

class FakeNotice final : public ZeroSizeNotice {
 public:
  explicit FakeNotice(bool shownAtStart = false) : shown(shownAtStart) {}
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  bool shown;
};

// A target that logs its calls. With a fixed size it keeps that size
// whatever it is asked, as a control aligned to fill its parent does.
class FakeTarget final : public GrabTarget {
 public:
  FakeTarget() = default;
  FakeTarget(int fixedWidth, int fixedHeight) : fixed_(true), fixedWidth_(fixedWidth), fixedHeight_(fixedHeight) {}

  void Clear() override {
    log.push_back("Clear");
    bitmap.Clear();
  }
  void SetWidth(int width) override {
    log.push_back("SetWidth " + std::to_string(width));
    bitmap.SetWidth(fixed_ ? fixedWidth_ : width);
  }
  void SetHeight(int height) override {
    log.push_back("SetHeight " + std::to_string(height));
    // As the image view does: sized for overwriting. The poison shows any
    // pixel a grab leaves unwritten.
    bitmap.SetSizeForOverwrite(bitmap.Width(), fixed_ ? fixedHeight_ : height);
    std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount(), kUnwritten);
  }
  static constexpr std::uint32_t kUnwritten = 0xDEADBEEF;
  int Width() const override { return bitmap.Width(); }
  int Height() const override { return bitmap.Height(); }
  Bitmap32& Surface() override { return bitmap; }
  void Changed() override { ++changes; }
  void SetOwnAlpha(bool own) override { ownAlpha = own; }

  Bitmap32 bitmap;
  std::vector<std::string> log;
  int changes = 0;
  bool ownAlpha = false;

 private:
  bool fixed_ = false;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
};

// Windows as pictures and client rectangles held in memory.
class FakeWindowPictures final : public WindowPictures {
 public:
  struct Copy {
    int dx, dy, dw, dh, sx, sy, sw, sh;
    std::uint32_t rop;
  };

  void Add(HWND window, Bitmap32 picture) {
    rects[window] = RECT{0, 0, picture.Width(), picture.Height()};
    pictures[window] = std::move(picture);
  }

  WindowDC GetDC(HWND window) override {
    ++contextsGiven;
    return WindowDC(*this, window);
  }
  bool GetClientRect(HWND window, RECT& rect) override {
    const auto it = rects.find(window);
    rect = it != rects.end() ? it->second : RECT{};
    return it != rects.end();
  }
  bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy, int sw, int sh,
                  std::uint32_t rop) override {
    copies.push_back(Copy{dx, dy, dw, dh, sx, sy, sw, sh, rop});
    if (failCopy) throw std::runtime_error("copy failed");
    const auto it = pictures.find(src.Window());
    if (it == pictures.end()) {
      StretchNearest(Bitmap32(), 0, 0, sw, sh, dest, dx, dy, dw, dh);  // all 0, as a failed copy leaves it
      return false;
    }
    StretchNearest(it->second, -sx, -sy, sw, sh, dest, dx, dy, dw, dh);
    return true;
  }

  std::map<HWND, Bitmap32> pictures;
  std::map<HWND, RECT> rects;
  std::vector<Copy> copies;
  std::vector<HWND> released;
  int contextsGiven = 0;
  bool failCopy = false;

 protected:
  void ReleaseDC(HWND window, WindowDC&) noexcept override { released.push_back(window); }
};

}  // namespace vitrine::testing
