// A client window of fixed size that paints Pattern(width, height, seed),
// as a native Wayland client (QT_QPA_PLATFORM=wayland) or an X11 one
// (QT_QPA_PLATFORM=xcb, through Xwayland). VITRINE_PATTERN is
// "TITLE;WIDTH;HEIGHT;SEED". Once its first picture has reached the display
// server (painted, flushed, and a round trip after that), it prints
// "shown PID" on standard output.

#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "tests/support/Patterns.h"

namespace {

class PatternWindow : public QRasterWindow {
 public:
  PatternWindow(int width, int height, int seed) : pattern_(vitrine::testing::Pattern(width, height, seed)) {
    const QSize size(width, height);
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage image(reinterpret_cast<const uchar*>(pattern_.Bits()), pattern_.Width(), pattern_.Height(),
                       pattern_.Width() * 4, QImage::Format_ARGB32);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image);
    if (!announced_) {
      announced_ = true;
      // After this paint's flush, which follows the paint event.
      QTimer::singleShot(0, [] {
        QGuiApplication::sync();
        std::printf("shown %d\n", static_cast<int>(getpid()));
        std::fflush(stdout);
      });
    }
  }

 private:
  vitrine::Bitmap32 pattern_;
  bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QStringList parts = qEnvironmentVariable("VITRINE_PATTERN").split(QLatin1Char(';'));
  if (parts.size() != 4) {
    std::fprintf(stderr, "pattern client: VITRINE_PATTERN is TITLE;WIDTH;HEIGHT;SEED\n");
    return 2;
  }
  PatternWindow window(parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
  window.setTitle(parts[0]);
  window.show();
  return application.exec();
}
