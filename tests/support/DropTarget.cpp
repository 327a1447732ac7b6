// A program that takes one drop, as a desktop's drop target does, and says
// on standard output what it met, a line each, as it happens:
//   ready <window>       shown, its window's handle in decimal
//   enter <types...>     a drag came in offering these types
//   move                 the drag moved over it (after every position)
//   file <path>          the dropped file list's first local file
//   dropped              the drop is taken and its data written
// It accepts drags offering a PNG. Its window is placed exactly (no window
// manager) at VITRINE_DROP_GEOMETRY ("x,y,width,height"); what it was
// given goes into VITRINE_DROP_FOLDER: dropped.png from the "image/png"
// data, from-file.png a copy of the file named.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class Target final : public QWidget {
 public:
  explicit Target(QString folder) : folder_(std::move(folder)) { setAcceptDrops(true); }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter(this).fillRect(rect(), Qt::darkCyan);
    if (!ready_) {
      ready_ = true;
      Say(QStringLiteral("ready %1").arg(winId()));
    }
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    Say(QStringLiteral("enter ") + event->mimeData()->formats().join(' '));
    if (event->mimeData()->hasFormat(QStringLiteral("image/png"))) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasFormat(QStringLiteral("image/png"))) event->acceptProposedAction();
    Say(QStringLiteral("move"));
  }
  void dropEvent(QDropEvent* event) override {
    const QMimeData* offered = event->mimeData();
    Write(folder_ + QStringLiteral("/dropped.png"), offered->data(QStringLiteral("image/png")));
    if (offered->hasUrls() && offered->urls().first().isLocalFile()) {
      const QString path = offered->urls().first().toLocalFile();
      Say(QStringLiteral("file ") + path);
      QFile file(path);
      if (file.open(QIODevice::ReadOnly)) Write(folder_ + QStringLiteral("/from-file.png"), file.readAll());
    }
    event->acceptProposedAction();
    Say(QStringLiteral("dropped"));
    QTimer::singleShot(0, qApp, &QApplication::quit);
  }

 private:
  QString folder_;
  bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Target target(qEnvironmentVariable("VITRINE_DROP_FOLDER"));
  target.setWindowFlags(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  const QStringList place = qEnvironmentVariable("VITRINE_DROP_GEOMETRY").split(',');
  if (place.size() == 4) target.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
  target.show();
  return QApplication::exec();
}
