#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/Main.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"

int main(int argc, char** argv) {
  // The desktop first: without one there is nothing to list or grab, and
  // the form library would end the program with a message of its own.
  // The clipboard is the form library's: it answers other programs from
  // its event loop. Used only once the application object exists.
  vitrine::X11DesktopOpening opening = vitrine::OpenX11Desktop(nullptr, vitrine::MakeQtClipboard());
  if (!opening.desktop) {
    std::fprintf(stderr, "Vitrine needs an X11 display: %s\n", opening.error.c_str());
    return EXIT_FAILURE;
  }
  QApplication application(argc, argv);
  vitrine::TChooseForm form(*opening.desktop);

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
