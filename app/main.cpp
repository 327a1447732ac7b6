#include <signal.h>

#include <QCoreApplication>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "app/StandardStreams.h"
#include "export/ReplacingFile.h"
#include "platform/kwin/KWinDesktop.h"
#include "platform/kwin/WaylandSession.h"
#include "platform/module/Module.h"
#include "platform/x11/X11Desktop.h"

namespace {

// The main window's module, beside the program (platform/module/Module.h).
constexpr const char* kWindowModule = "vitrine-window.so";

// Whether standard output is what the request is for: then a program
// started without one refuses rather than write into nothing.
bool AnswersOnStandardOutput(const vitrine::CommandLineRequest& request) {
  using Kind = vitrine::CommandLineRequest::Kind;
  return request.kind == Kind::Help || request.kind == Kind::Version || request.kind == Kind::List ||
         request.kind == Kind::Info || request.kind == Kind::Watch ||
         (request.kind == Kind::Grab && (request.output == "-" || request.output.empty()));
}

void SayNotice(const char* sentence) { std::fprintf(stderr, "vitrine: %s\n", sentence); }

// The KWin desktop joined to `xwayland` through the KWin module, so that
// the command line links no D-Bus; null, with the reason said, when KWin
// cannot be joined (`xwayland` is then left as it was). The module stays
// loaded to the end: the bus library's thread outlives the desktop.
std::unique_ptr<vitrine::Desktop> JoinKWin(std::unique_ptr<vitrine::Desktop>& xwayland) {
  static const std::unique_ptr<vitrine::Module> module = vitrine::LoadLibraryA(vitrine::kwin::kKWinModule);
  using Open = vitrine::Desktop* (*)(std::unique_ptr<vitrine::Desktop>*, void (*)(const char*), std::string*);
  const auto open = module ? reinterpret_cast<Open>(module->GetProcAddress(vitrine::kwin::kKWinModuleEntry)) : Open{};
  std::string error = std::string("the KWin module ") + vitrine::kwin::kKWinModule + " is missing beside the program";
  std::unique_ptr<vitrine::Desktop> joined(open != nullptr ? open(&xwayland, SayNotice, &error) : nullptr);
  if (!joined) std::fprintf(stderr, "vitrine: KWin's windows are out of reach: %s\n", error.c_str());
  return joined;
}

// The modes that answer on the terminal and need no main window.
int RunWithoutWindow(const vitrine::CommandLineRequest& request, int argc, char** argv) {
  using Kind = vitrine::CommandLineRequest::Kind;
  switch (request.kind) {
    case Kind::Help:
      return vitrine::WriteStandardOutput(vitrine::UsageText().toStdString(), stderr);
    case Kind::Version:
      return vitrine::WriteStandardOutput(vitrine::VersionText().toStdString() + '\n', stderr);
    case Kind::UsageError:
      std::fprintf(stderr, "vitrine: %s\n%s\n", request.error.toLocal8Bit().constData(),
                   vitrine::UsageHint().toLocal8Bit().constData());
      return vitrine::kExitUsage;
    case Kind::Grab:
    case Kind::List:
    case Kind::Info:
    case Kind::Watch:
    case Kind::Window:
      break;
  }
  // A reader that went away is a failed write, reported as one.
  std::signal(SIGPIPE, SIG_IGN);
  // A list needs no pixels, and a grab keeps off the screen only what it
  // copies.
  vitrine::X11DesktopOpening opening =
      vitrine::OpenX11Desktop(request.displayName.empty() ? nullptr : request.displayName.c_str(), nullptr,
                              /*redirectAtOpen=*/false);
  if (!opening.desktop) {
    std::fprintf(stderr, "vitrine: needs an X11 display: %s\n", opening.error.c_str());
    return vitrine::kExitFailure;
  }
  const vitrine::kwin::SessionDesktop session = vitrine::kwin::DetectSessionDesktop();
  // On another compositor's desktop the X display holds Xwayland's windows
  // alone: a window missing from the list is not taken for a closed one.
  if ((request.kind == Kind::List || request.kind == Kind::Grab) &&
      session == vitrine::kwin::SessionDesktop::OtherWayland) {
    std::fprintf(stderr, "vitrine: %.*s\n", static_cast<int>(vitrine::kwin::kOtherWaylandNotice.size()),
                 vitrine::kwin::kOtherWaylandNotice.data());
  }
  // KWin's Wayland session: KWin tells of its native windows too, over the
  // session bus, which needs an application object while the desktop
  // lives (declared first, it goes last). It would leave the process in the
  // environment's locale, which the command line does not use.
  std::optional<QCoreApplication> qt;
  std::unique_ptr<vitrine::Desktop> joined;
  if (session == vitrine::kwin::SessionDesktop::KWinWayland) {
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    qt.emplace(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
    joined = JoinKWin(opening.desktop);
  }
  vitrine::Desktop& desktop = joined ? *joined : *opening.desktop;
  int status = vitrine::kExitFailure;
  switch (request.kind) {
    case Kind::Grab:
      status = vitrine::RunGrabRequest(request, desktop, stderr);
      break;
    case Kind::Info:
      status = vitrine::RunInfoRequest(request, desktop, stderr);
      break;
    case Kind::Watch:
      status = vitrine::RunWatchRequest(request, desktop, stderr);
      break;
    default:
      status = vitrine::RunListRequest(request, desktop, stderr);
      break;
  }
  // The file a save replaced is freed once the outcome has been told.
  vitrine::ReleaseReplacedFiles();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor.
  const vitrine::ClosedStandardStreams closed = vitrine::HoldClosedStandardStreams();
  if (!closed.held) return vitrine::kExitFailure;
  // A write past the user's file-size limit then fails and the save says
  // so; by default the signal would end the program without a word.
  signal(SIGXFSZ, SIG_IGN);
  const vitrine::CommandLineRequest request = vitrine::ParseCommandLine(vitrine::ArgumentsFromBytes(argc, argv));
  if (closed.output && AnswersOnStandardOutput(request)) {
    std::fputs("vitrine: standard output is closed: give the program somewhere to write to\n", stderr);
    return vitrine::kExitUsage;
  }
  if (request.kind != vitrine::CommandLineRequest::Kind::Window) return RunWithoutWindow(request, argc, argv);

  // The main window lives in a module of its own: the command line never
  // loads the form library's graphical parts.
  const std::unique_ptr<vitrine::Module> window = vitrine::LoadLibraryA(kWindowModule);
  using RunMainWindow = int (*)(int, char**);
  const auto run =
      window ? reinterpret_cast<RunMainWindow>(window->GetProcAddress("VitrineRunMainWindow")) : RunMainWindow{};
  if (run == nullptr) {
    std::fprintf(stderr, "Vitrine cannot load its main window (%s): %s\n", kWindowModule,
                 window ? "it has no entry point" : "not found beside the program or it cannot be loaded");
    return EXIT_FAILURE;
  }
  return run(argc, argv);
}
