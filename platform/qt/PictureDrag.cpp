#include "platform/qt/PictureDrag.h"

#include <QByteArray>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace vitrine {

void DragPictureOut(QWidget& source, const unsigned char* png, std::size_t size, const std::string& file) {
  auto* data = new QMimeData;  // the drag owns it
  data->setData(QStringLiteral("image/png"),
                QByteArray(reinterpret_cast<const char*>(png), static_cast<qsizetype>(size)));
  if (!file.empty()) data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  // Qt deletes the drag (and its data) once it has ended.
  auto* drag = new QDrag(&source);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

}  // namespace vitrine
