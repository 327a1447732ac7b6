#include "platform/qt/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/qt/Connect.h"
#include "platform/qt/xcb/FormLibraryX11.h"

namespace vitrine {

namespace {

const QString kPng = QStringLiteral("image/png");

// One picture, one type; the PNG is made on the first request, so a copy
// costs a pixel copy until some program pastes.
class PictureMimeData final : public QMimeData {
 public:
  explicit PictureMimeData(QImage picture) : picture_(std::move(picture)) {}

  QStringList formats() const override { return {kPng}; }
  bool hasFormat(const QString& mimeType) const override { return mimeType == kPng; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType) const override {
    if (mimeType != kPng) return {};
    if (png_.isEmpty()) {
      QBuffer buffer(&png_);
      buffer.open(QIODevice::WriteOnly);
      picture_.save(&buffer, "PNG");
    }
    return png_;
  }

 private:
  QImage picture_;
  mutable QByteArray png_;
};

// The temporary picture of the clipboard: the same size, every pixel copied
// one to one, made opaque.
QImage OpaqueCopy(const Bitmap32& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  if (image.isNull()) return image;  // no memory for it
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint32_t* from = picture.ScanLine(y);
    auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.Width(); ++x) to[x] = from[x] | 0xFF000000u;
  }
  return image;
}

class QtClipboard final : public Clipboard {
 public:
  bool PlacePicture(const Bitmap32& picture) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (picture.Empty()) {
      clipboard->clear(QClipboard::Clipboard);
      const QMimeData* now = clipboard->mimeData(QClipboard::Clipboard);
      return now == nullptr || now->formats().isEmpty();
    }
    QImage image = OpaqueCopy(picture);
    if (image.isNull()) return false;
    auto* data = new PictureMimeData(std::move(image));
    clipboard->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it
    // Qt does not say when another client kept the selection (its time
    // being later than ours); what the clipboard serves now does.
    return clipboard->mimeData(QClipboard::Clipboard) == data;
  }
};

}  // namespace

std::unique_ptr<Clipboard> MakeQtClipboard() { return std::make_unique<QtClipboard>(); }

void InstallSelectionRequestGuard(SelectionRequestGuard& guard) {
  if (!guard.Install()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  Connect(clipboard, &QClipboard::dataChanged, clipboard, [&guard] { guard.ClipboardChanged(); });
}

}  // namespace vitrine
