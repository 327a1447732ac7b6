#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/Bitmap32.h"
#include "platform/base/WindowHandle.h"

namespace vitrine {

class WindowPictures;

// A window's client rectangle in its own client coordinates.
struct RECT {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// The one raster operation the copy knows: the source replaces the
// destination.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;

// The source context of a window's client area, origin at its top-left
// corner. Move-only; it is handed back to the WindowPictures that gave it
// (ReleaseDC with the same window) when it is destroyed or Release()d, so
// every path out of a grab releases it.
class WindowDC {
 public:
  WindowDC() = default;
  WindowDC(WindowPictures& owner, HWND window) : owner_(&owner), window_(window) {}
  WindowDC(WindowDC&& other) noexcept;
  WindowDC& operator=(WindowDC&& other) noexcept;
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() { Release(); }

  HWND Window() const { return window_; }
  WindowPictures* Owner() const { return owner_; }
  explicit operator bool() const { return owner_ != nullptr; }

  // Releases now; afterwards the context is empty. Safe to repeat.
  void Release() noexcept;

 private:
  WindowPictures* owner_ = nullptr;
  HWND window_ = 0;
};

// What the grab needs of the window system: a window's client-area picture
// and its size.
class WindowPictures {
 public:
  virtual ~WindowPictures() = default;

  // The context of `window`'s client area; 0 means the whole screen (the
  // root window). A window that does not exist still gives a context; the
  // copy from it then fails.
  virtual WindowDC GetDC(HWND window) = 0;

  // Left = Top = 0, Right and Bottom the client width and height. All four
  // are 0 (and the result false) for a window that does not exist, and for
  // a minimised (iconic) top-level window and everything inside it.
  virtual bool GetClientRect(HWND window, RECT& rect) = 0;

  // Copies the source rectangle (client pixels) of `src` into the
  // destination rectangle (bitmap pixels) of `dest`, clipped to the bitmap.
  // Equal sizes copy pixel for pixel; otherwise each axis is scaled by its
  // own factor, every destination pixel taking the source pixel under its
  // centre (nearest neighbour). Parts of the source that cannot be read
  // (outside the window, not on screen, a window not shown) come out as 0
  // in all four bytes. Only SRCCOPY is known. False, with the whole
  // destination rectangle 0, when the pixels are not the window's: it does
  // not exist, or went away, changed its size or was hidden while they were
  // read; or the arguments cannot be used. The fourth byte is the window's
  // own alpha for a window of depth 32 and 255 for windows without alpha.
  // Throws Exception when the window's pixel format cannot be read (a
  // colour-mapped visual).
  virtual bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy, int sw, int sh,
                          std::uint32_t rop) = 0;

  // Whether the fourth byte StretchBlt copies from `src` is the window's own
  // alpha (a window of depth 32 read through a visual with an alpha
  // channel), so that a picture of it may keep its transparency.
  virtual bool OwnAlpha(WindowDC& src) {
    (void)src;
    return false;
  }

 protected:
  friend class WindowDC;
  // Gives back a context from GetDC(window); called once per context.
  virtual void ReleaseDC(HWND window, WindowDC& dc) noexcept = 0;
};

}  // namespace vitrine
