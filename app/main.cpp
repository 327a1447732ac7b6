#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/Main.h"
#include "platform/qt/TreeView.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vitrine::TChooseForm form(vitrine::XcbConnection::Open());

  // For the start-up benchmark: the wall clock at the tree's first paint.
  if (std::getenv("VITRINE_REPORT_FIRST_PAINT") != nullptr) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(form.TreeView1, &vitrine::TreeView::Painted, [connection] {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("first-paint %lld\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
      std::fflush(stdout);
      QObject::disconnect(*connection);
    });
  }

  form.show();
  return QApplication::exec();
}
