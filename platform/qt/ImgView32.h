#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QImage>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "platform/base/Bitmap32.h"
#include "platform/imageview/BackBufferPainter.h"
#include "platform/imageview/GrabTarget.h"
#include "platform/imageview/ImageViewLayout.h"
#include "platform/imageview/LayerCollection.h"
#include "platform/imageview/LayeredView.h"
#include "platform/imageview/ScaleMode.h"
#include "platform/qt/ImageViewScrollBar.h"

namespace vitrine {

// The scrolling image view: a picture shown by scale mode in a viewport with
// two scroll bars (21 pixels, always shown) along the right and bottom
// edges, and a collection of layers painted over it. Sizing, placement and
// scrolling follow ImageViewLayout; painting goes through a back buffer that
// BackBufferPainter composes.
//
// Coordinates: view pixels are the device pixels the widget covers on
// screen, (0, 0) at its top-left; bitmap pixels are the picture's. Mapping()
// converts. Qt scales widgets by the screen's device pixel ratio (1.25 at
// 120 dpi), and a picture drawn in logical pixels would be resampled; so the
// view lays out, composes and shows everything in device pixels, one bitmap
// pixel on one screen pixel in "Normal", with 21-pixel scroll bars at every
// ratio. Qt's logical widget coordinates appear only in ViewPixelAt.
//
// The view starts in smScale with an empty picture; its background is the
// palette's button colour and follows palette changes.
//
// Layers get every mouse event with the keyboard and mouse state, and the
// cursor they ask for. A failure in a layer's paint is shown in the error
// box after the paint, not inside it, once until a paint succeeds again; one
// in a mouse hook ends that event.
class TImgView32 : public QWidget, public GrabTarget, public ScaleModeTarget, public LayeredView {
  Q_OBJECT

 public:
  explicit TImgView32(QWidget* parent = nullptr);
  ~TImgView32() override;

  // GrabTarget: each size change re-lays out and scrolls to the picture's
  // middle. Surface() is the picture itself; call Changed() after writing,
  // and after a Clear that stands (the memory goes then).
  void Clear() override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  int Width() const override { return picture_.Width(); }
  int Height() const override { return picture_.Height(); }
  Bitmap32& Surface() override { return picture_; }
  void Changed() override;
  void SetOwnAlpha(bool ownAlpha) override { ownAlpha_ = ownAlpha; }
  // Whether the picture's fourth byte is its window's own alpha: set by the
  // grab that filled it, false for any other picture.
  bool OwnAlpha() const { return ownAlpha_; }

  // The picture, in bitmap pixels.
  const Bitmap32& Bitmap() const override { return picture_; }
  // Replaces the picture by a copy of `picture` (size and pixels), then as
  // a new picture size.
  void SetBitmap(const Bitmap32& picture);

  ScaleMode GetScaleMode() const { return layout_.Mode(); }
  void SetScaleMode(ScaleMode mode) override;

  // The square where the scroll bars meet: a size grip that resizes the
  // window (for a view that fills its window), or a plain button-face
  // square (the default).
  void SetCornerGrip(bool grip);
  bool CornerGrip() const { return grip_; }
  // The corner square, in view pixels.
  ClipRect CornerRect() const;

  // The viewport (0, 0, vw, vh) in view pixels: the back buffer's clip
  // rectangle.
  ClipRect GetViewportRect() const override { return layout_.Viewport(); }
  // The current mapping between bitmap and view pixels.
  ViewMapping Mapping() const override { return layout_.Mapping(); }
  BitmapPoint ViewToBitmap(ViewPoint p) const { return layout_.Mapping().ViewToBitmap(p); }
  ViewPointF BitmapToView(BitmapPointF p) const { return layout_.Mapping().BitmapToView(p); }
  const ImageViewLayout& Layout() const { return layout_; }

  // The device pixels of the window's surface that the view covers: Qt
  // maps the widget's logical rectangle there with its edges rounded. Its
  // size is the view's size in view pixels.
  QRect DeviceGeometry() const;
  // The view pixel under a point in Qt's logical widget coordinates (a
  // mouse event's position).
  ViewPoint ViewPixelAt(QPointF widgetPos) const;
  // The same from a point in the window's logical coordinates (a mouse
  // event's scene position), which Qt keeps to the device pixel: a
  // widget's own position is rounded to whole logical pixels.
  ViewPoint ViewPixelAtScene(QPointF windowPos) const;

  // Scroll positions in view pixels, clamped.
  void ScrollTo(float x, float y);
  void ScrollToCenter();

  // Layers painted over the picture; a layer's change repaints the view.
  LayerCollection& Layers() override { return layers_; }

  // Schedules a repaint of the whole view.
  void Repaint() override;
  // Composes the back buffer now (picture and layers) and returns it; its
  // viewport part is what the next paint shows.
  const Bitmap32& ComposeBackBuffer();

  // Called at each pointer move with no button down, with the view pixel
  // under the pointer and its place in Qt's logical widget coordinates;
  // with none when the pointer leaves the view or a button goes down.
  std::function<void(std::optional<ViewPoint> pixel, QPointF widgetPos)> OnHover;
  // Called once when a left-button drag that began on the picture, where
  // neither a layer, a bar nor the grip took the press, has gone the
  // platform's drag distance: the picture is to be dragged out.
  std::function<void()> OnDragOut;

  ImageViewScrollBar& HorizontalScrollBar() { return horizontalBar_; }
  ImageViewScrollBar& VerticalScrollBar() { return verticalBar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PictureSizeChanged();
  // Brings scroll bars, layer mapping and screen in line with the layout.
  void LayoutChanged();
  // Takes the device size, which changes with the widget's size, its place
  // on the window (edges round differently) and the device pixel ratio.
  void SyncDeviceSize();
  void PlaceBars();
  void TakePaletteColor();
  const QImage& RenderCorner(qreal devicePixelRatio);
  bool GripPress(ViewPoint position, const QMouseEvent& event);
  // The grip's cursor over the corner square, else the one the layer under
  // `position` (or holding the mouse) asks for.
  void UpdateCursor(ViewPoint position);
  // Shows `failure` from a layer's paint once the paint is over.
  void ReportPaintFailure(std::exception_ptr failure);

  Bitmap32 picture_;
  bool ownAlpha_ = false;
  ImageViewLayout layout_;
  LayerCollection layers_;
  BackBufferPainter painter_;
  Bitmap32 backBuffer_;
  // Wraps backBuffer_'s memory; rebuilt only when the buffer is resized.
  QImage screenImage_;
  ImageViewScrollBar horizontalBar_;
  ImageViewScrollBar verticalBar_;
  QImage corner_;
  bool grip_ = false;
  // A resize by the grip that the window manager does not carry out:
  // where it began, in global logical pixels, and the window's size then.
  bool gripDragging_ = false;
  QPointF gripStart_;
  QSize gripStartSize_;
  // The last paint failed and was reported: the repaints that fail after it
  // (the error box's own closing brings one) report nothing until a paint
  // succeeds again, so no chain of boxes follows.
  bool paintFailing_ = false;
  // Where a press that may become a drag out went down, in logical widget
  // coordinates; none when no such press is held.
  std::optional<QPointF> dragFrom_;
};

}  // namespace vitrine
