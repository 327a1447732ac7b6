#include "platform/qt/ImgView32.h"

#include <QAccessible>
#include <QApplication>

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <new>

#include "platform/qt/AccessibleFactory.h"
#include "platform/qt/Connect.h"
#include "platform/qt/ErrorBox.h"

namespace vitrine {
namespace {

std::uint32_t ToPixel(const QColor& color) {
  return Color32(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                 static_cast<std::uint8_t>(color.blue()));
}

LayerMouseEvent ToLayerEvent(const QMouseEvent& event, ViewPoint position) {
  LayerMouseEvent result;
  switch (event.button()) {
    case Qt::LeftButton:
      result.button = LayerMouseEvent::Button::Left;
      break;
    case Qt::RightButton:
      result.button = LayerMouseEvent::Button::Right;
      break;
    case Qt::MiddleButton:
      result.button = LayerMouseEvent::Button::Middle;
      break;
    default:
      break;
  }
  result.position = position;
  result.shift = event.modifiers().testFlag(Qt::ShiftModifier);
  result.ctrl = event.modifiers().testFlag(Qt::ControlModifier);
  result.alt = event.modifiers().testFlag(Qt::AltModifier);
  result.leftDown = event.buttons().testFlag(Qt::LeftButton);
  result.rightDown = event.buttons().testFlag(Qt::RightButton);
  result.middleDown = event.buttons().testFlag(Qt::MiddleButton);
  return result;
}

Qt::CursorShape ToCursorShape(LayerCursor cursor) {
  switch (cursor) {
    case LayerCursor::SizeAll:
      return Qt::SizeAllCursor;
    case LayerCursor::SizeHorizontal:
      return Qt::SizeHorCursor;
    case LayerCursor::SizeVertical:
      return Qt::SizeVerCursor;
    case LayerCursor::SizeTopLeft:
      return Qt::SizeFDiagCursor;
    case LayerCursor::SizeTopRight:
      return Qt::SizeBDiagCursor;
    case LayerCursor::Default:
      break;
  }
  return Qt::ArrowCursor;
}

// A logical coordinate on the window's surface, in whole device pixels.
int DevicePixel(double logical, double ratio) { return static_cast<int>(std::lround(logical * ratio)); }

}  // namespace

TImgView32::TImgView32(QWidget* parent)
    : QWidget(parent),
      horizontalBar_(ImageViewScrollBar::Orientation::Horizontal, *this),
      verticalBar_(ImageViewScrollBar::Orientation::Vertical, *this) {
  // Every device pixel of the view is painted, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The grip's and the layers' cursors show on hovering, before any button
  // is down.
  setMouseTracking(true);
  InstallAccessibleFactory();
  TakePaletteColor();
  layers_.OnChange = [this] { Repaint(); };
  horizontalBar_.OnStep = [this](ScrollAxis::Step step) {
    layout_.StepScrollX(step);
    LayoutChanged();
  };
  verticalBar_.OnStep = [this](ScrollAxis::Step step) {
    layout_.StepScrollY(step);
    LayoutChanged();
  };
  horizontalBar_.OnDrag = [this](float x) {
    layout_.SetScrollX(x);
    LayoutChanged();
  };
  verticalBar_.OnDrag = [this](float y) {
    layout_.SetScrollY(y);
    LayoutChanged();
  };
  SyncDeviceSize();
  LayoutChanged();
}

TImgView32::~TImgView32() {
  // Layers' destructors may still reach the view through OnChange.
  layers_.OnChange = nullptr;
}

void TImgView32::Clear() {
  picture_.Clear();
  PictureSizeChanged();
}

void TImgView32::SetWidth(int width) {
  picture_.SetWidth(width);
  PictureSizeChanged();
}

void TImgView32::SetHeight(int height) {
  // The grab writes every pixel right after this, so zeroing first would
  // only cost time.
  try {
    picture_.SetSizeForOverwrite(picture_.Width(), height);
  } catch (const std::bad_alloc&) {
    // The picture is empty then: the layout follows it before the failure
    // is shown.
    PictureSizeChanged();
    throw;
  }
  PictureSizeChanged();
}

void TImgView32::Changed() {
  picture_.ReleaseMemory();
  Repaint();
}

void TImgView32::SetBitmap(const Bitmap32& picture) {
  picture_ = picture;
  PictureSizeChanged();
}

void TImgView32::SetScaleMode(ScaleMode mode) {
  layout_.SetScaleMode(mode);
  LayoutChanged();
}

void TImgView32::SetCornerGrip(bool grip) {
  if (grip == grip_) return;
  grip_ = grip;
  if (!grip) unsetCursor();
  update();
}

ClipRect TImgView32::CornerRect() const {
  const ClipRect viewport = layout_.Viewport();
  return {viewport.right, viewport.bottom, viewport.right + kScrollBarSize, viewport.bottom + kScrollBarSize};
}

QRect TImgView32::DeviceGeometry() const {
  const double ratio = devicePixelRatioF();
  const QPoint at = mapTo(window(), QPoint(0, 0));
  const int left = DevicePixel(at.x(), ratio);
  const int top = DevicePixel(at.y(), ratio);
  return {left, top, DevicePixel(at.x() + width(), ratio) - left, DevicePixel(at.y() + height(), ratio) - top};
}

ViewPoint TImgView32::ViewPixelAt(QPointF widgetPos) const {
  // The window system reports whole device pixels, which Qt divides by the
  // ratio; multiplying back and rounding recovers them.
  const double ratio = devicePixelRatioF();
  const QPointF onWindow = QPointF(mapTo(window(), QPoint(0, 0))) + widgetPos;
  const QRect device = DeviceGeometry();
  return {DevicePixel(onWindow.x(), ratio) - device.left(), DevicePixel(onWindow.y(), ratio) - device.top()};
}

ViewPoint TImgView32::ViewPixelAtScene(QPointF windowPos) const {
  const double ratio = devicePixelRatioF();
  const QRect device = DeviceGeometry();
  return {DevicePixel(windowPos.x(), ratio) - device.left(), DevicePixel(windowPos.y(), ratio) - device.top()};
}

void TImgView32::ScrollTo(float x, float y) {
  layout_.SetScrollPosition(x, y);
  LayoutChanged();
}

void TImgView32::ScrollToCenter() {
  layout_.ScrollToCenter();
  LayoutChanged();
}

void TImgView32::Repaint() { update(); }

const Bitmap32& TImgView32::ComposeBackBuffer() {
  const ClipRect viewport = layout_.Viewport();
  if (backBuffer_.Width() != viewport.right || backBuffer_.Height() != viewport.bottom) {
    backBuffer_.SetSize(viewport.right, viewport.bottom);
    screenImage_ = backBuffer_.Empty() ? QImage()
                                       : QImage(reinterpret_cast<const uchar*>(backBuffer_.Bits()), backBuffer_.Width(),
                                                backBuffer_.Height(), backBuffer_.Width() * 4, QImage::Format_RGB32);
  }
  painter_.Paint(layout_, picture_, backBuffer_, &layers_);
  return backBuffer_;
}

const QImage& TImgView32::RenderCorner(qreal devicePixelRatio) {
  if (corner_.size() != QSize(kScrollBarSize, kScrollBarSize)) {
    corner_ = QImage(kScrollBarSize, kScrollBarSize, QImage::Format_RGB32);
  }
  corner_.setDevicePixelRatio(1.0);
  corner_.fill(palette().color(QPalette::Button));
  if (grip_) {
    QPainter painter(&corner_);
    QStyleOptionSizeGrip option;
    option.initFrom(this);
    option.rect = corner_.rect();
    option.corner = Qt::BottomRightCorner;
    style()->drawControl(QStyle::CE_SizeGrip, &option, &painter, nullptr);
  }
  corner_.setDevicePixelRatio(devicePixelRatio);
  return corner_;
}

void TImgView32::paintEvent(QPaintEvent* /*event*/) {
  SyncDeviceSize();
  // A layer's failure must not cross Qt's paint frames, nor open a modal
  // box inside a paint: what was composed is shown, the failure after.
  try {
    ComposeBackBuffer();
    paintFailing_ = false;
  } catch (...) {
    ReportPaintFailure(std::current_exception());
  }
  QPainter painter(this);
  // Each part is a device-pixel image drawn at a whole device pixel and
  // stamped with the painter's scale, so Qt copies it pixel for pixel
  // instead of resampling it.
  const QTransform toDevice = painter.deviceTransform();
  const QTransform fromDevice = toDevice.inverted();
  const qreal scale = toDevice.m11() > 0 ? toDevice.m11() : 1.0;
  const QPointF originF = toDevice.map(QPointF(0, 0));
  const QPoint origin(static_cast<int>(std::lround(originF.x())), static_cast<int>(std::lround(originF.y())));
  const auto draw = [&](const QImage& image, int x, int y) {
    if (!image.isNull()) painter.drawImage(fromDevice.map(QPointF(origin + QPoint(x, y))), image);
  };
  // Format_RGB32 reads the buffer's blue, green, red, alpha bytes as they are
  // on a little-endian machine and ignores alpha, which grabs leave as the
  // window system wrote it.
  screenImage_.setDevicePixelRatio(scale);
  draw(screenImage_, 0, 0);
  draw(horizontalBar_.Render(scale), horizontalBar_.Geometry().left, horizontalBar_.Geometry().top);
  draw(verticalBar_.Render(scale), verticalBar_.Geometry().left, verticalBar_.Geometry().top);
  const ClipRect corner = CornerRect();
  draw(RenderCorner(scale), corner.left, corner.top);
}

void TImgView32::resizeEvent(QResizeEvent* /*event*/) { SyncDeviceSize(); }

void TImgView32::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    TakePaletteColor();
    update();
  }
  QWidget::changeEvent(event);
}

bool TImgView32::GripPress(ViewPoint position, const QMouseEvent& event) {
  if (!grip_ || event.button() != Qt::LeftButton || !CornerRect().Contains(position.x, position.y)) return false;
  // The window manager moves the frame itself where it can.
  if (QWindow* handle = window()->windowHandle();
      handle != nullptr && handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge)) {
    return true;
  }
  gripDragging_ = true;
  gripStart_ = event.globalPosition();
  gripStartSize_ = window()->size();
  return true;
}

void TImgView32::mousePressEvent(QMouseEvent* event) {
  SyncDeviceSize();
  const ViewPoint position = ViewPixelAt(event->position());
  if (horizontalBar_.MousePress(position, event->button()) || verticalBar_.MousePress(position, event->button()) ||
      GripPress(position, *event)) {
    event->accept();
    return;
  }
  const LayerMouseEvent layerEvent = ToLayerEvent(*event, position);
  // Layers may reach beyond the viewport; the bars and the corner square
  // are not theirs. A drag that started inside still follows the mouse
  // anywhere.
  const bool inViewport = layout_.Viewport().Contains(position.x, position.y);
  bool taken = false;
  if (inViewport || layers_.MouseCapture() != nullptr) {
    RunGuarded([&] { taken = layers_.MouseDown(layerEvent); });
  }
  if (OnHover) OnHover(std::nullopt, event->position());
  // Only a press nothing else takes, on the picture, may become a drag out.
  dragFrom_.reset();
  if (!taken && event->button() == Qt::LeftButton && inViewport && !picture_.Empty() &&
      layout_.PictureRect().Contains(position.x, position.y)) {
    dragFrom_ = event->position();
  }
  if (!taken) QWidget::mousePressEvent(event);
  UpdateCursor(position);
}

void TImgView32::mouseMoveEvent(QMouseEvent* event) {
  const ViewPoint position = ViewPixelAt(event->position());
  if (gripDragging_) {
    const QPointF moved = event->globalPosition() - gripStart_;
    window()->resize(gripStartSize_ +
                     QSize(static_cast<int>(std::lround(moved.x())), static_cast<int>(std::lround(moved.y()))));
    return;
  }
  if (horizontalBar_.MouseMove(position) || verticalBar_.MouseMove(position)) return;
  if (OnHover) {
    if (event->buttons() == Qt::NoButton) {
      OnHover(ViewPixelAtScene(event->scenePosition()), event->position());
    } else {
      OnHover(std::nullopt, event->position());
    }
  }
  if (dragFrom_ && event->buttons().testFlag(Qt::LeftButton) &&
      (event->position() - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
    dragFrom_.reset();
    if (OnDragOut) RunGuarded([&] { OnDragOut(); });
    return;
  }
  bool taken = false;
  RunGuarded([&] { taken = layers_.MouseMove(ToLayerEvent(*event, position)); });
  if (!taken) QWidget::mouseMoveEvent(event);
  UpdateCursor(position);
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event) {
  const ViewPoint position = ViewPixelAt(event->position());
  if (gripDragging_ && event->button() == Qt::LeftButton) {
    gripDragging_ = false;
    return;
  }
  if (event->button() == Qt::LeftButton) dragFrom_.reset();
  if (horizontalBar_.MouseRelease(position, event->button()) || verticalBar_.MouseRelease(position, event->button())) {
    return;
  }
  bool taken = false;
  RunGuarded([&] { taken = layers_.MouseUp(ToLayerEvent(*event, position)); });
  if (!taken) QWidget::mouseReleaseEvent(event);
  UpdateCursor(position);
}

void TImgView32::UpdateCursor(ViewPoint position) {
  if (grip_ && CornerRect().Contains(position.x, position.y)) {
    setCursor(Qt::SizeFDiagCursor);
    return;
  }
  const ViewPointF p{static_cast<float>(position.x), static_cast<float>(position.y)};
  const Layer* layer = layers_.MouseCapture() != nullptr ? layers_.MouseCapture() : layers_.LayerAt(p);
  const LayerCursor wanted = layer != nullptr ? layer->CursorAt(p) : LayerCursor::Default;
  if (wanted == LayerCursor::Default) {
    unsetCursor();
  } else {
    setCursor(ToCursorShape(wanted));
  }
}

void TImgView32::ReportPaintFailure(std::exception_ptr failure) {
  if (paintFailing_) return;
  paintFailing_ = true;
  // The guard shows it, as any handler's failure.
  Queue(this, [failure] { std::rethrow_exception(failure); });
}

void TImgView32::wheelEvent(QWheelEvent* event) {
  const ViewPoint position = ViewPixelAt(event->position());
  for (ImageViewScrollBar* bar : {&horizontalBar_, &verticalBar_}) {
    if (bar->Geometry().Contains(position.x, position.y)) {
      // A vertical wheel turns a horizontal bar too.
      const QPoint angle = event->angleDelta();
      bar->Wheel(angle.y() != 0 ? angle.y() : angle.x());
      event->accept();
      return;
    }
  }
  event->ignore();
}

void TImgView32::leaveEvent(QEvent* event) {
  if (OnHover) OnHover(std::nullopt, {});
  QWidget::leaveEvent(event);
}

void TImgView32::PictureSizeChanged() {
  ownAlpha_ = false;
  layout_.SetBitmapSize(picture_.Width(), picture_.Height());
  LayoutChanged();
}

void TImgView32::LayoutChanged() {
  horizontalBar_.SetAxis(layout_.HorizontalScroll());
  verticalBar_.SetAxis(layout_.VerticalScroll());
  layers_.SetMapping(layout_.Mapping());
  update();
  // The description names the picture's size and the scale mode.
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

void TImgView32::SyncDeviceSize() {
  const QSize size = DeviceGeometry().size();
  if (size.width() == layout_.ViewWidth() && size.height() == layout_.ViewHeight()) return;
  layout_.SetViewSize(size.width(), size.height());
  PlaceBars();
  LayoutChanged();
}

void TImgView32::PlaceBars() {
  const int vw = layout_.ViewportWidth();
  const int vh = layout_.ViewportHeight();
  horizontalBar_.SetGeometry({0, vh, vw, vh + kScrollBarSize});
  verticalBar_.SetGeometry({vw, 0, vw + kScrollBarSize, vh});
}

void TImgView32::TakePaletteColor() { layout_.SetBackgroundColor(ToPixel(palette().color(QPalette::Button))); }

}  // namespace vitrine
