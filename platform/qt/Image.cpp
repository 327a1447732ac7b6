#include "platform/qt/Image.h"

#include <QImage>
#include <QPainter>

namespace vitrine {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const Bitmap32& picture) {
  picture_ = picture;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.Empty()) return;
  // The bitmap's bytes are blue, green, red, alpha: Qt's 32-bit RGB order
  // on a little-endian machine. The fourth byte is not shown.
  const QImage image(reinterpret_cast<const uchar*>(picture_.Bits()), picture_.Width(), picture_.Height(),
                     static_cast<qsizetype>(picture_.Width()) * 4, QImage::Format_RGB32);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void TImage::Target::Clear() { image_.picture_.Clear(); }

// The layout decides the control's size; a request for another one changes
// nothing.
void TImage::Target::SetWidth(int width) {
  if (image_.parentWidget() == nullptr || image_.parentWidget()->layout() == nullptr) {
    image_.resize(std::max(0, width), image_.height());
  }
}

void TImage::Target::SetHeight(int height) {
  if (image_.parentWidget() == nullptr || image_.parentWidget()->layout() == nullptr) {
    image_.resize(image_.width(), std::max(0, height));
  }
}

int TImage::Target::Width() const { return image_.width(); }
int TImage::Target::Height() const { return image_.height(); }

Bitmap32& TImage::Target::Surface() {
  // Made on demand at the control's size; the grab writes every pixel.
  if (image_.picture_.Width() != image_.width() || image_.picture_.Height() != image_.height()) {
    image_.picture_.SetSizeForOverwrite(image_.width(), image_.height());
  }
  return image_.picture_;
}

void TImage::Target::Changed() {
  image_.picture_.ReleaseMemory();
  image_.update();
}

}  // namespace vitrine
