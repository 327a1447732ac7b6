#include "app/CommandLineRun.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "export/ExportFailures.h"
#include "export/NewPictureFile.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "grab/WindowGrab.h"
#include "inventory/HandleText.h"
#include "inventory/WindowFinder.h"
#include "platform/base/Exceptions.h"

namespace vitrine {

namespace {

// The name of a picture saved without one being given: the local time of
// the grab, to the second, as screenshot tools name theirs.
std::string TimedStem() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  if (localtime_r(&now, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  return std::string("vitrine-") + stamp;
}

int FailToWriteStandardOutput(std::FILE* errors, int error) {
  return Fail(errors, "cannot write to standard output: " + ReasonText(error));
}

// `named`: the window as the messages name it ("window 0x1A").
std::string FailureText(const std::string& named, WindowGrabFailure failure) {
  switch (failure) {
    case WindowGrabFailure::None:
      break;
    case WindowGrabFailure::NoSuchWindow:
      break;  // said by NoSuchWindowText
    case WindowGrabFailure::Refused:
      break;  // the desktop has said why
    case WindowGrabFailure::NoClientArea:
      return named + " has no client area (zero size, minimised, or input-only, which has no pixels)";
    case WindowGrabFailure::NotShown:
      return named + " is not shown (it or a window around it is unmapped), so it has no picture";
    case WindowGrabFailure::WentAway:
      return named + " went away while it was grabbed";
    case WindowGrabFailure::Changed:
      return named + " changed its size or was hidden while it was grabbed";
  }
  return {};
}

// The window as the messages name it: by the desktop's name for it where
// it has one ("window {1a2b3c4d}"), else by its handle.
std::string NamedOnDesktop(Desktop& desktop, HWND window) {
  const std::string name = desktop.Windows().CaptureHierarchy(0)->HandleName(window);
  return name.empty() ? Named(window) : "window " + name;
}

// What a click picks, by the main window's rule: the deepest window under
// the pointer that the tree lists with its options as at start (with Shift,
// the top-level window).
HWND PickedForGrab(Desktop& desktop, const PickedWindow& picked) {
  const std::unique_ptr<WindowHierarchy> windows = desktop.Windows().CaptureHierarchy(0);
  return ChoosePicked(WindowTreeBuilder(*windows).BuildWindowTree(0, TreeOptions{}), picked).handle;
}

}  // namespace

std::string Named(HWND window) { return "window 0x" + HandleHex(window); }

HWND WindowNamed(Desktop& desktop, const std::string& name) {
  const auto lowered = [](std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  const std::string wanted = lowered(name);
  // The desktop names top-level windows alone.
  const std::unique_ptr<WindowHierarchy> windows = desktop.Windows().CaptureHierarchy(0);
  for (HWND window = windows->GetWindow(0, GW_HWNDFIRST); window != 0;
       window = windows->GetWindow(window, GW_HWNDNEXT)) {
    if (lowered(windows->HandleName(window)) == wanted) return window;
  }
  return 0;
}

std::string NoSuchWindowText(const CommandLineRequest& request, HWND window, Desktop& desktop) {
  std::string text = Named(window) + " does not exist";
  if (window == request.handle && request.hexReading && desktop.Windows().WindowExists(*request.hexReading)) {
    text = Named(window) + " (" + HandleDecimal(window) + " read as decimal) does not exist; did you mean 0x" +
           HandleHex(*request.hexReading) + "?";
  }
  return text;
}

int Fail(std::FILE* errors, const std::string& message, int status) {
  std::fprintf(errors, "vitrine: %s\n", message.c_str());
  return status;
}

int WriteStandardOutput(const std::string& text, std::FILE* errors) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FailToWriteStandardOutput(errors, n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return kExitSuccess;
}

int RunGrabRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  // With no file named, a pipe or a file behind standard output takes the
  // picture; a terminal cannot, so it is saved under a new name instead.
  enum class Destination { File, StandardOutput, NewFile };
  Destination destination = Destination::File;
  if (request.output == "-") {
    destination = Destination::StandardOutput;
  } else if (request.output.empty()) {
    destination = ::isatty(STDOUT_FILENO) == 1 ? Destination::NewFile : Destination::StandardOutput;
  }
  std::optional<PictureFormat> format = PictureFormat::Png;
  if (destination == Destination::File) format = FormatForPath(request.output);
  if (!format) {
    return Fail(errors, "cannot tell the format of '" + request.output + "': name it .png, .jpg, .jpeg or .bmp",
                kExitUsage);
  }
  // A picture is no text for a terminal.
  if (destination == Destination::StandardOutput && ::isatty(STDOUT_FILENO) == 1) {
    return Fail(errors, "standard output is a terminal: redirect it to a file or a pipe", kExitUsage);
  }
  HWND window = request.handle;
  if (!request.handleName.empty()) {
    window = WindowNamed(desktop, request.handleName);
    if (window == 0) return Fail(errors, "no window is named " + request.handleName + " (as --list names it)");
  }
  // The pick comes first: the delay then gives the time to open a menu on
  // the window picked.
  if (request.target == CommandLineRequest::Target::Pick) {
    if (const std::string absent = desktop.Picker().Absence(); !absent.empty()) {
      return Fail(errors, "cannot pick a window: " + absent);
    }
    const PickResult picked = RunPick(desktop.Picker());
    if (picked.outcome != PickOutcome::Picked) {
      return Fail(errors, "no window was picked (the pick was cancelled or the pointer was held elsewhere)");
    }
    window = PickedForGrab(desktop, picked.picked);
    if (window == 0) return Fail(errors, "no window was picked (the click was on the bare screen)");
  }
  if (request.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(request.delaySeconds));
  if (request.target == CommandLineRequest::Target::Active) {
    window = desktop.Windows().ActiveWindow();
    if (window == 0) return Fail(errors, "no window is active (the window manager names none)");
  }
  if (request.target == CommandLineRequest::Target::Root) {
    window = desktop.Windows().RootWindow();
    if (window == 0) return Fail(errors, "this desktop has no root window to grab");
  }
  if (request.frame) {
    const HWND outermost = desktop.Windows().OutermostWindow(window);
    if (outermost == 0) return Fail(errors, NoSuchWindowText(request, window, desktop));
    window = outermost;
  }

  // A pick's outline lay over the window until the click.
  const bool drawn = desktop.Pictures().PrepareToGrab(window, request.target == CommandLineRequest::Target::Pick);
  const WindowGrabResult grabbed = GrabWindowPicture(desktop, window);
  if (grabbed.failure == WindowGrabFailure::NoSuchWindow)
    return Fail(errors, NoSuchWindowText(request, window, desktop));
  if (grabbed.failure == WindowGrabFailure::Refused) return kExitFailure;
  if (grabbed.failure != WindowGrabFailure::None) {
    return Fail(errors, FailureText(NamedOnDesktop(desktop, window), grabbed.failure));
  }
  // Said, not failed: the picture is what the window holds.
  if (!drawn) {
    Fail(errors, Named(window) +
                     ": its program did not draw the covered or off-screen parts in time, so they are written as "
                     "the window holds them");
  }
  try {
    switch (destination) {
      case Destination::StandardOutput: {
        DescriptorSink out(STDOUT_FILENO);
        try {
          WritePngStream(out, grabbed.picture, desktop.Windows().ScreenDotsPerInch(), grabbed.ownAlpha);
        } catch (const EWriteError&) {
          if (out.Error() == 0) throw;
          return FailToWriteStandardOutput(errors, out.Error());
        }
        break;
      }
      case Destination::NewFile:
        return WriteStandardOutput(
            WriteNewPngFile(TimedStem(), grabbed.picture, desktop.Windows().ScreenDotsPerInch(), grabbed.ownAlpha) +
                '\n',
            errors);
      case Destination::File:
        WritePictureFile(request.output, *format, grabbed.picture, desktop.Windows().ScreenDotsPerInch(),
                         {.jpegQuality = request.jpegQuality, .keepAlpha = grabbed.ownAlpha});
        break;
    }
  } catch (const WriteFailure& failure) {
    // The stream's own text says only that a write failed; here there is
    // room to say why (a pipe's reader gone, the file-size limit).
    return Fail(errors, "cannot write \"" + AbsolutePath(request.output) + "\": " + ReasonText(failure.Error()));
  } catch (const Exception& failure) {
    return Fail(errors, failure.what());
  }
  return kExitSuccess;
}

}  // namespace vitrine
