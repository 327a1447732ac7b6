#pragma once

#include <QImage>
#include <QWidget>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/BackBufferPainter.h"
#include "platform/imageview/GrabTarget.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/LayerCollection.h"
#include "platform/imageview/ScaleMode.h"

class QScrollBar;
class QSizeGrip;

namespace vitrine {

// The scrolling image view: a picture shown by scale mode in a viewport with
// two scroll bars (21 pixels, always shown) along the right and bottom
// edges, and a collection of layers painted over it. Sizing, placement and
// scrolling follow ImageViewLayout; painting goes through a back buffer that
// BackBufferPainter composes.
//
// Coordinates: view pixels are the widget's own (the viewport's top-left is
// the widget's); bitmap pixels are the picture's. Mapping() converts.
//
// The view starts in smScale with an empty picture; its background is the
// palette's button colour and follows palette changes.
class TImgView32 : public QWidget, public GrabTarget, public ScaleModeTarget {
  Q_OBJECT

 public:
  explicit TImgView32(QWidget* parent = nullptr);
  ~TImgView32() override;

  // GrabTarget: each size change re-lays out and scrolls to the picture's
  // middle. Surface() is the picture itself; call Changed() after writing.
  void Clear() override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  int Width() const override { return picture_.Width(); }
  int Height() const override { return picture_.Height(); }
  Bitmap32& Surface() override { return picture_; }
  void Changed() override { Repaint(); }

  // The picture, in bitmap pixels.
  const Bitmap32& Bitmap() const { return picture_; }
  // Replaces the picture by a copy of `picture` (size and pixels), then as
  // a new picture size.
  void SetBitmap(const Bitmap32& picture);

  ScaleMode GetScaleMode() const { return layout_.Mode(); }
  void SetScaleMode(ScaleMode mode) override;

  // The square where the scroll bars meet: a size grip that resizes the
  // window (for a view that fills its window), or a plain button-face
  // square (the default).
  void SetCornerGrip(bool grip);
  bool CornerGrip() const { return grip_ != nullptr; }

  // The viewport (0, 0, vw, vh) in view pixels: the back buffer's clip
  // rectangle.
  ClipRect GetViewportRect() const { return layout_.Viewport(); }
  // The current mapping between bitmap and view pixels.
  ViewMapping Mapping() const { return layout_.Mapping(); }
  BitmapPoint ViewToBitmap(ViewPoint p) const { return layout_.Mapping().ViewToBitmap(p); }
  ViewPointF BitmapToView(BitmapPointF p) const { return layout_.Mapping().BitmapToView(p); }
  const ImageViewLayout& Layout() const { return layout_; }

  // Scroll positions in view pixels, clamped.
  void ScrollTo(float x, float y);
  void ScrollToCenter();

  // Layers painted over the picture; a layer's change repaints the view.
  LayerCollection& Layers() { return layers_; }

  // Schedules a repaint of the whole view.
  void Repaint();
  // Composes the back buffer now (picture and layers) and returns it; its
  // viewport part is what the next paint shows.
  const Bitmap32& ComposeBackBuffer();

  QScrollBar* HorizontalScrollBar() const { return horizontalBar_; }
  QScrollBar* VerticalScrollBar() const { return verticalBar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PictureSizeChanged();
  // Brings scroll bars, layer mapping and screen in line with the layout.
  void LayoutChanged();
  void PlaceChildren();
  void TakePaletteColor();

  Bitmap32 picture_;
  ImageViewLayout layout_;
  LayerCollection layers_;
  BackBufferPainter painter_;
  Bitmap32 backBuffer_;
  // Wraps backBuffer_'s memory; rebuilt only when the buffer is resized.
  QImage screenImage_;
  QScrollBar* horizontalBar_ = nullptr;
  QScrollBar* verticalBar_ = nullptr;
  QSizeGrip* grip_ = nullptr;
  bool syncingBars_ = false;
};

}  // namespace vitrine
