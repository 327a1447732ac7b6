// The main window, a module of its own (vitrine-window.so) that the program
// loads only for it: the form library's graphical parts and everything they
// load stay out of the command line's process.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/DesktopNotice.h"
#include "app/Main.h"
#include "export/ReplacingFile.h"
#include "inventory/TreeDigest.h"
#include "platform/kwin/KWinDesktop.h"
#include "platform/kwin/WaylandSession.h"
#include "platform/qt/Connect.h"
#include "platform/qt/DesignStyle.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "platform/qt/xcb/FormLibraryX11.h"
#include "platform/x11/X11Desktop.h"

// Runs the main window until it closes; the program's exit status.
extern "C" __attribute__((visibility("default"))) int VitrineRunMainWindow(int argc, char** argv) {
  // The desktop first: without one there is nothing to list or grab, and
  // the form library would end the program with a message of its own.
  // The clipboard is the form library's: it answers other programs from
  // its event loop. Used only once the application object exists.
  // The windows are kept off the screen (redirected) only once the first
  // tree is shown, below: the server then copies every top-level window,
  // milliseconds on a full desktop that would hold up the start.
  vitrine::X11DesktopOpening opening =
      vitrine::OpenX11Desktop(nullptr, vitrine::MakeQtClipboard(), /*redirectAtOpen=*/false);
  if (!opening.desktop) {
    std::fprintf(stderr, "Vitrine needs an X11 display: %s\n", opening.error.c_str());
    return EXIT_FAILURE;
  }
  // The program lists and grabs X windows and must be one itself: on a
  // Wayland session Qt would choose its Wayland plugin, and the main window
  // would be missing from its own tree and be activated by no X focus. A
  // platform the user chose is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  // X is asynchronous: the first tree's snapshot is read while the form
  // library starts, a level of the hierarchy at each step below, and the
  // server answers meanwhile. The first activation's rebuild reads the rest.
  std::unique_ptr<vitrine::Desktop> owned = std::move(opening.desktop);
  owned->Windows().PrepareHierarchy();
  // A file a save replaced is freed at the next turn of the event loop, not
  // inside the save.
  vitrine::OnReplacedFileKept(
      [] { vitrine::Queue(QCoreApplication::instance(), [] { vitrine::ReleaseReplacedFiles(); }); });
  // Before the application: it guards the clipboard's hand-over at exit.
  vitrine::SelectionRequestGuard selectionGuard;
  QApplication application(argc, argv);
  vitrine::InstallSelectionRequestGuard(selectionGuard);
  // On KWin's Wayland session KWin tells of its native windows too: the KWin
  // desktop joins them to Xwayland's. It takes the X11 desktop over, and
  // goes before the application object, which it needs while it lives.
  const vitrine::kwin::SessionDesktop session = vitrine::kwin::DetectSessionDesktop();
  vitrine::TChooseForm* shownForm = nullptr;
  std::unique_ptr<vitrine::Desktop> joined;
  if (session == vitrine::kwin::SessionDesktop::KWinWayland) {
    vitrine::kwin::KWinDesktopOpening kwin = vitrine::kwin::OpenKWinDesktop(owned, [&shownForm](const std::string& s) {
      if (shownForm != nullptr) vitrine::ShowDesktopNotice(*shownForm, s);
    });
    joined = std::move(kwin.desktop);
    if (!joined) std::fprintf(stderr, "vitrine: KWin's windows are out of reach: %s\n", kwin.error.c_str());
  }
  vitrine::Desktop& desktop = joined ? *joined : *owned;
  vitrine::UseDesignStyle();
  // The desktop entry, by which a desktop matches the windows to the menu.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vitrine"));
  desktop.Windows().PrepareHierarchy();
  vitrine::TChooseForm form(desktop);
  shownForm = &form;
  desktop.Windows().PrepareHierarchy();

  // Once the first tree with its nodes is painted: for the start-up
  // benchmark, the wall clock when the picture has reached the X server (the
  // paint's flush and a round trip behind it), the node count and the tree's
  // digest, which the benchmark holds to a walk of its own; then the
  // windows are redirected, so that a grab finds the content of covered and
  // off-screen windows. Nothing can be grabbed before the tree is shown.
  const bool reportFirstTree = std::getenv("VITRINE_REPORT_FIRST_TREE") != nullptr;
  auto firstTree = std::make_shared<QMetaObject::Connection>();
  *firstTree = vitrine::Connect(
      form.TreeView1, &vitrine::TreeView::Painted, &form, [firstTree, &form, &desktop, reportFirstTree] {
        if (form.Tree().Empty()) return;
        QObject::disconnect(*firstTree);
        // Queued: the window's backing store is flushed after the paint.
        vitrine::Queue(&form, [&form, &desktop, reportFirstTree] {
          if (reportFirstTree) {
            QGuiApplication::sync();
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const vitrine::WindowTree& tree = form.Tree();
            std::printf("first-tree %lld %zu %llx\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                        tree.Count(), static_cast<unsigned long long>(vitrine::TreeDigest(tree)));
            std::fflush(stdout);
          }
          desktop.Pictures().KeepPictures();
        });
      });

  form.show();
  // On another compositor's desktop the tree holds Xwayland's windows alone:
  // status panel 0 says so until the first selection writes its caption
  // there.
  if (session == vitrine::kwin::SessionDesktop::OtherWayland) {
    const std::string_view notice = vitrine::kwin::kOtherWaylandNotice;
    form.StatusBar1->SetPanelText(0, QString::fromUtf8(notice.data(), static_cast<qsizetype>(notice.size())));
    form.FitStatusPanel();
  }
  // The icon of every window: the icon theme's pictures, built in. Set
  // while the window manager maps the window: the image readers' start-up
  // would otherwise come before the first tree.
  vitrine::Queue(&application, [] {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
  });
  // While the window manager maps the window, the read-ahead goes on, a
  // level at each turn of the event loop, until the first rebuild takes it.
  QTimer readAhead;
  vitrine::Connect(&readAhead, &QTimer::timeout, &readAhead, [&readAhead, &desktop] {
    if (!desktop.Windows().PrepareHierarchy()) readAhead.stop();
  });
  readAhead.start(0);
  return QApplication::exec();
}
