#include <signal.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/Main.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"

int main(int argc, char** argv) {
  // A write past the user's file-size limit then fails and the save says
  // so; by default the signal would end the program without a word.
  signal(SIGXFSZ, SIG_IGN);
  // The desktop first: without one there is nothing to list or grab, and
  // the form library would end the program with a message of its own.
  // The clipboard is the form library's: it answers other programs from
  // its event loop. Used only once the application object exists.
  vitrine::X11DesktopOpening opening = vitrine::OpenX11Desktop(nullptr, vitrine::MakeQtClipboard());
  if (!opening.desktop) {
    std::fprintf(stderr, "Vitrine needs an X11 display: %s\n", opening.error.c_str());
    return EXIT_FAILURE;
  }
  // The program lists and grabs X windows and must be one itself: on a
  // Wayland session Qt would choose its Wayland plugin, and the main window
  // would be missing from its own tree and be activated by no X focus. A
  // platform the user chose is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  vitrine::TChooseForm form(*opening.desktop);

  // For the start-up benchmark: the wall clock and the node count at the
  // first paint of the tree with its nodes.
  if (std::getenv("VITRINE_REPORT_FIRST_TREE") != nullptr) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(form.TreeView1, &vitrine::TreeView::Painted, [connection, &form] {
      const std::size_t nodes = form.TreeView1->Items().Count();
      if (nodes == 0) return;
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("first-tree %lld %zu\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()), nodes);
      std::fflush(stdout);
      QObject::disconnect(*connection);
    });
  }

  form.show();
  return QApplication::exec();
}
