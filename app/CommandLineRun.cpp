#include "app/CommandLineRun.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "export/ExportFailures.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "grab/WindowGrab.h"
#include "inventory/HandleText.h"
#include "inventory/MyRecordObj.h"
#include "inventory/WindowFinder.h"
#include "platform/base/Exceptions.h"
#include "platform/qt/ShownText.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

namespace {

std::string Named(HWND window) { return "window 0x" + HandleHex(window); }

int Fail(std::FILE* errors, const std::string& message, int status = kExitFailure) {
  std::fprintf(errors, "vitrine: %s\n", message.c_str());
  return status;
}

int FailToWriteStandardOutput(std::FILE* errors, int error) {
  return Fail(errors, "cannot write to standard output: " + ReasonText(error));
}

std::string FailureText(HWND window, WindowGrabFailure failure) {
  switch (failure) {
    case WindowGrabFailure::None:
      break;
    case WindowGrabFailure::NoSuchWindow:
      return Named(window) + " does not exist";
    case WindowGrabFailure::NoClientArea:
      return Named(window) + " has no client area (zero size, minimised, or input-only, which has no pixels)";
    case WindowGrabFailure::NotShown:
      return Named(window) + " is not shown (it or a window around it is unmapped), so it has no picture";
    case WindowGrabFailure::WentAway:
      return Named(window) + " went away while it was grabbed";
    case WindowGrabFailure::Changed:
      return Named(window) + " changed its size or was hidden while it was grabbed";
  }
  return {};
}

std::string Shown(const std::string& text) { return ShownText(text).toStdString(); }

// What a click picks, by the main window's rule: the deepest window under
// the pointer that the tree lists with its options as at start (with Shift,
// the top-level window).
HWND PickedForGrab(Desktop& desktop, const PickedWindow& picked) {
  const std::unique_ptr<WindowHierarchy> windows = desktop.CaptureHierarchy(0);
  TreeNodes tree;
  WindowTreeBuilder(*windows, tree).BuildWindowTree(0, TreeOptions{});
  return ChoosePicked(TreeIndex(tree), picked).handle;
}

}  // namespace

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
  const bool toStandardOutput = request.output == "-";
  std::optional<PictureFormat> format = PictureFormat::Png;
  if (!toStandardOutput) format = FormatForPath(request.output);
  if (!format) {
    return Fail(errors, "cannot tell the format of '" + request.output + "': name it .png, .jpg, .jpeg or .bmp",
                kExitUsage);
  }
  // A picture is no text for a terminal.
  if (toStandardOutput && ::isatty(STDOUT_FILENO) == 1) {
    return Fail(errors, "standard output is a terminal: redirect it to a file or a pipe", kExitUsage);
  }
  HWND window = request.handle;
  // The pick comes first: the delay then gives the time to open a menu on
  // the window picked.
  if (request.target == CommandLineRequest::Target::Pick) {
    const std::optional<PickedWindow> picked = desktop.PickWindow();
    if (!picked) return Fail(errors, "no window was picked (the pick was cancelled or the pointer was held elsewhere)");
    window = PickedForGrab(desktop, *picked);
    if (window == 0) return Fail(errors, "no window was picked (the click was on the bare screen)");
  }
  if (request.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(request.delaySeconds));
  if (request.target == CommandLineRequest::Target::Active) {
    window = desktop.ActiveWindow();
    if (window == 0) return Fail(errors, "no window is active (the window manager names none)");
  }
  if (request.frame) {
    const HWND outermost = desktop.OutermostWindow(window);
    if (outermost == 0) return Fail(errors, Named(window) + " does not exist");
    window = outermost;
  }

  // A pick's outline lay over the window until the click.
  const bool drawn = desktop.PrepareToGrab(window, request.target == CommandLineRequest::Target::Pick);
  const WindowGrabResult grabbed = GrabWindowPicture(desktop, window);
  if (grabbed.failure != WindowGrabFailure::None) return Fail(errors, FailureText(window, grabbed.failure));
  // Said, not failed: the picture is what the window holds.
  if (!drawn) {
    Fail(errors, Named(window) +
                     ": its program did not draw the covered or off-screen parts in time, so they are written as "
                     "the window holds them");
  }
  try {
    if (toStandardOutput) {
      DescriptorSink out(STDOUT_FILENO);
      try {
        WritePngStream(out, grabbed.picture, desktop.ScreenDotsPerInch(), grabbed.ownAlpha);
      } catch (const EWriteError&) {
        if (out.Error() == 0) throw;
        return FailToWriteStandardOutput(errors, out.Error());
      }
    } else {
      WritePictureFile(request.output, *format, grabbed.picture, desktop.ScreenDotsPerInch(), grabbed.ownAlpha);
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

int RunListRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  const std::unique_ptr<WindowHierarchy> windows = desktop.CaptureHierarchy(0);
  TreeNodes tree;
  WindowTreeBuilder builder(*windows, tree);
  builder.BuildWindowTree(0, request.options);

  std::string text;
  // Depth first in the tree's order, without recursion: any nesting works.
  TreeNodes::NodeId node = tree.FirstRoot();
  while (node != TreeNodes::kNone) {
    const int depth = tree.Level(node);
    if (request.tsv) {
      const auto* record = dynamic_cast<const MyRecordObj*>(tree.Data(node));
      const TreeNodes::NodeId parent = tree.Parent(node);
      const auto* parentRecord =
          parent != TreeNodes::kNone ? dynamic_cast<const MyRecordObj*>(tree.Data(parent)) : nullptr;
      const HWND handle = record != nullptr ? record->Handle : 0;
      text += HandleDecimal(handle) + '\t' + HandleDecimal(parentRecord != nullptr ? parentRecord->Handle : 0) + '\t' +
              std::to_string(depth) + '\t' + (windows->IsWindowVisible(handle) ? "1" : "0") + '\t' +
              Shown(record != nullptr ? record->Title : std::string()) + '\n';
    } else {
      text.append(static_cast<std::size_t>(depth) * 2, ' ');
      text += Shown(tree.Caption(node)) + '\n';
    }
    if (tree.FirstChild(node) != TreeNodes::kNone) {
      node = tree.FirstChild(node);
      continue;
    }
    while (node != TreeNodes::kNone && tree.NextSibling(node) == TreeNodes::kNone) node = tree.Parent(node);
    if (node != TreeNodes::kNone) node = tree.NextSibling(node);
  }
  return WriteStandardOutput(text, errors);
}

}  // namespace vitrine
