#include "platform/qt/ImgView32.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizeGrip>

#include <cmath>

namespace vitrine {
namespace {

std::uint32_t ToPixel(const QColor& color) {
  return Color32(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                 static_cast<std::uint8_t>(color.blue()));
}

LayerMouseEvent ToLayerEvent(const QMouseEvent& event) {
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
  const QPoint p = event.position().toPoint();
  result.position = {p.x(), p.y()};
  result.shift = event.modifiers().testFlag(Qt::ShiftModifier);
  result.ctrl = event.modifiers().testFlag(Qt::ControlModifier);
  result.alt = event.modifiers().testFlag(Qt::AltModifier);
  return result;
}

int ToBarValue(float position) { return static_cast<int>(std::lround(position)); }

void SyncBar(QScrollBar& bar, const ScrollAxis& axis) {
  bar.setRange(0, ToBarValue(axis.MaxPosition()));
  bar.setPageStep(std::max(axis.PageStep(), 1));
  bar.setSingleStep(ScrollAxis::kArrowStep);
  bar.setValue(ToBarValue(axis.Position()));
}

}  // namespace

TImgView32::TImgView32(QWidget* parent)
    : QWidget(parent),
      horizontalBar_(new QScrollBar(Qt::Horizontal, this)),
      verticalBar_(new QScrollBar(Qt::Vertical, this)) {
  // The back buffer covers the viewport completely, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  TakePaletteColor();
  layers_.OnChange = [this] { Repaint(); };
  connect(horizontalBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncingBars_) return;
    layout_.SetScrollX(static_cast<float>(value));
    LayoutChanged();
  });
  connect(verticalBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncingBars_) return;
    layout_.SetScrollY(static_cast<float>(value));
    LayoutChanged();
  });
  layout_.SetViewSize(width(), height());
  PlaceChildren();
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
  picture_.SetHeight(height);
  PictureSizeChanged();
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
  if (grip == CornerGrip()) return;
  if (grip) {
    grip_ = new QSizeGrip(this);
    grip_->show();
  } else {
    delete grip_;
    grip_ = nullptr;
  }
  PlaceChildren();
  update();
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

void TImgView32::paintEvent(QPaintEvent* /*event*/) {
  ComposeBackBuffer();
  QPainter painter(this);
  // Format_RGB32 reads the buffer's blue, green, red, alpha bytes as they are
  // on a little-endian machine and ignores alpha, which grabs leave as the
  // window system wrote it.
  if (!screenImage_.isNull()) painter.drawImage(QPoint(0, 0), screenImage_);
  const ClipRect viewport = layout_.Viewport();
  if (grip_ == nullptr) {
    painter.fillRect(QRect(viewport.right, viewport.bottom, kScrollBarSize, kScrollBarSize),
                     palette().color(QPalette::Button));
  }
}

void TImgView32::resizeEvent(QResizeEvent* /*event*/) {
  layout_.SetViewSize(width(), height());
  PlaceChildren();
  LayoutChanged();
}

void TImgView32::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    TakePaletteColor();
    update();
  }
  QWidget::changeEvent(event);
}

void TImgView32::mousePressEvent(QMouseEvent* event) {
  const LayerMouseEvent layerEvent = ToLayerEvent(*event);
  // Layers may reach beyond the viewport; the plain corner square is not
  // theirs. A drag that started inside still follows the mouse anywhere.
  const bool inViewport = layout_.Viewport().Contains(layerEvent.position.x, layerEvent.position.y);
  if (!(inViewport || layers_.MouseCapture() != nullptr) || !layers_.MouseDown(layerEvent)) {
    QWidget::mousePressEvent(event);
  }
}

void TImgView32::mouseMoveEvent(QMouseEvent* event) {
  if (!layers_.MouseMove(ToLayerEvent(*event))) QWidget::mouseMoveEvent(event);
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event) {
  if (!layers_.MouseUp(ToLayerEvent(*event))) QWidget::mouseReleaseEvent(event);
}

void TImgView32::PictureSizeChanged() {
  layout_.SetBitmapSize(picture_.Width(), picture_.Height());
  LayoutChanged();
}

void TImgView32::LayoutChanged() {
  syncingBars_ = true;
  SyncBar(*horizontalBar_, layout_.HorizontalScroll());
  SyncBar(*verticalBar_, layout_.VerticalScroll());
  syncingBars_ = false;
  layers_.SetMapping(layout_.Mapping());
  update();
}

void TImgView32::PlaceChildren() {
  const int vw = layout_.ViewportWidth();
  const int vh = layout_.ViewportHeight();
  horizontalBar_->setGeometry(0, vh, vw, kScrollBarSize);
  verticalBar_->setGeometry(vw, 0, kScrollBarSize, vh);
  if (grip_ != nullptr) grip_->setGeometry(vw, vh, kScrollBarSize, kScrollBarSize);
}

void TImgView32::TakePaletteColor() { layout_.SetBackgroundColor(ToPixel(palette().color(QPalette::Button))); }

}  // namespace vitrine
