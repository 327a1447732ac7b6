#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "grab/ImageAreaLens.h"
#include "platform/base/Bitmap32.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/ViewCoordinates.h"

namespace vitrine {

// A pixel of the picture as the view shows it.
struct PixelUnderPointer {
  BitmapPoint at;           // in bitmap pixels
  std::uint32_t pixel = 0;  // the picture's value there, alpha included
  friend bool operator==(const PixelUnderPointer&, const PixelUnderPointer&) = default;
};

// The picture's pixel that the view paints at view pixel `p`: through the
// lens where `lens` (as last painted) covers `p`, else as the view lays the
// picture out. None over the background, outside the viewport, and where
// the lens shows black.
std::optional<PixelUnderPointer> PixelAt(const ImageViewLayout& layout, const Bitmap32& picture,
                                         const PaintedLens* lens, ViewPoint p);

// "#RRGGBB", upper-case hexadecimal.
std::string ColourText(std::uint32_t pixel);
// "X, Y  #RRGGBB" in bitmap pixels, and "  alpha A" (0 to 255) after it
// when the picture's alpha is its window's own.
std::string ReadoutText(const PixelUnderPointer& pixel, bool ownAlpha);

// What the readout reads and where it shows.
struct PixelReadoutParts {
  std::function<const ImageViewLayout&()> layout;
  std::function<const Bitmap32&()> picture;
  // The lens as last painted; none while no lens is shown.
  std::function<std::optional<PaintedLens>()> lens;
  // Whether the picture's alpha is its window's own.
  std::function<bool()> ownAlpha;
  // Shows the text beside the pointer; none hides it.
  std::function<void(const std::optional<std::string>& text)> show;
  // Puts the text on the clipboard.
  std::function<void(const std::string& text)> copyText;
};

// The picture's coordinates and colour under the pointer, over the image
// view and its lens, and the key that copies that colour.
class PixelReadout {
 public:
  explicit PixelReadout(PixelReadoutParts parts) : parts_(std::move(parts)) {}

  // The pointer rests over view pixel `p` with no button down; none when it
  // left the view or a button went down (a drag owns the view then).
  void PointerAt(std::optional<ViewPoint> p);
  // Copies "#RRGGBB" of the pixel under the pointer as text, as the view
  // shows it now; nothing when the pointer is over no pixel of the picture.
  void CopyColour();

  // The view pixel the pointer was last seen resting at; none after it left
  // or a button went down.
  std::optional<ViewPoint> Pointer() const { return pointer_; }

 private:
  std::optional<PixelUnderPointer> Under() const;

  PixelReadoutParts parts_;
  std::optional<ViewPoint> pointer_;
};

}  // namespace vitrine
