// The toolkit's own start-up on this machine, the floor below the
// program's: a bare Qt Widgets window holding a tree view of one node, with
// the program's style and no design of its own. Prints, once the tree is
// painted and the picture has reached the X server, the line the program
// prints for the start-up benchmark: "first-tree WALL-CLOCK-US 1 0".
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>

namespace {

class Tree final : public QTreeWidget {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QTreeWidget::paintEvent(event);
    if (reported_) return;
    reported_ = true;
    // Queued: the window's backing store is flushed after the paint.
    QTimer::singleShot(0, [] {
      QGuiApplication::sync();
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("first-tree %lld 1 0\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
      std::fflush(stdout);
    });
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Tree tree;
  tree.setHeaderHidden(true);
  new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Desktop")});
  tree.resize(400, 500);
  tree.show();
  return QApplication::exec();
}
