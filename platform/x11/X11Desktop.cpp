#include "platform/x11/X11Desktop.h"

#include <cstdlib>
#include <optional>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbDesktopWatch.h"
#include "platform/x11/XcbWindowDetails.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "platform/x11/XcbWindowManagerHints.h"
#include "platform/x11/XcbWindowPick.h"
#include "platform/x11/XcbWindowPictures.h"
#include "platform/x11/XcbWindowProperties.h"
#include "platform/x11/XcbWindowQueries.h"

namespace vitrine {

namespace {

// The clipboard of a desktop that was given none.
class UnavailableClipboard final : public Clipboard {
 public:
  bool PlacePicture(const Bitmap32&) override { return false; }
};

// A program answers an exposure within a few milliseconds when it is not
// busy; a slow one is waited for up to the limit.
constexpr int kQuietDrawingMs = 40;
constexpr int kDrawingLimitMs = 1500;

class XcbDesktop final : public Desktop {
 public:
  XcbDesktop(std::unique_ptr<XcbConnection> connection, std::unique_ptr<Clipboard> clipboard, bool redirectAtOpen,
             std::string displayName)
      : displayName_(std::move(displayName)),
        connection_(std::move(connection)),
        pictures_(redirectAtOpen ? OpenWindowPictures(*connection_) : nullptr),
        clipboard_(clipboard ? std::move(clipboard) : std::make_unique<UnavailableClipboard>()) {}

  std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) override {
    // A read-ahead begun later would stand for the windows of its own time.
    readAheadOver_ = true;
    if (!prepared_) return CaptureWindowHierarchy(*connection_, applicationWindow);
    const std::unique_ptr<XcbWindowHierarchy> early = prepared_->Finish();
    prepared_.reset();
    return XcbWindowHierarchy::Capture(*connection_, applicationWindow, {}, XcbWindowHierarchy::Search::kClientList,
                                       early.get());
  }
  bool PrepareHierarchy() override {
    if (readAheadOver_) return false;
    if (!prepared_) {
      prepared_ = std::make_unique<XcbWindowHierarchy::Reading>(*connection_, 0);
    } else if (!prepared_->Done()) {
      prepared_->Step();
    }
    return !prepared_->Done();
  }
  WindowPictures& Pictures() override {
    if (!pictures_) pictures_ = OpenWindowPictures(*connection_);
    return *pictures_;
  }
  void RefuseFocus(HWND window) override { vitrine::RefuseFocus(*connection_, window); }
  void SetStaysAbove(HWND window, bool above) override { vitrine::SetStaysAbove(*connection_, window, above); }
  Clipboard& SystemClipboard() override { return *clipboard_; }
  std::unique_ptr<WindowPick> BeginPick(HWND applicationWindow, ListedRule listed) override {
    return BeginXcbPick(*connection_, applicationWindow, std::move(listed));
  }
  std::vector<WindowIdentity> ReadIdentities(const std::vector<HWND>& windows) override {
    return ReadWindowIdentities(*connection_, windows);
  }
  WindowDetails ReadDetails(HWND window) override { return ReadWindowDetails(*connection_, window); }
  std::unique_ptr<DesktopWatch> WatchDesktop(HWND applicationWindow) override {
    return WatchXcbDesktop(displayName_, applicationWindow);
  }
  std::unique_ptr<PropertyWatch> WatchProperties(HWND window, HWND frame) override {
    return WatchXcbProperties(displayName_, window, frame);
  }
  bool WindowExists(HWND window) override { return vitrine::WindowExists(*connection_, window); }
  bool WindowShown(HWND window) override { return vitrine::WindowShown(*connection_, window); }
  HWND ActiveWindow() override { return vitrine::ActiveWindow(*connection_); }
  HWND OutermostWindow(HWND window) override { return vitrine::OutermostWindow(*connection_, window); }
  double ScreenDotsPerInch() override { return vitrine::ScreenDotsPerInch(*connection_); }

  std::optional<PickedWindow> PickWindow() override { return PickWindowInteractively(*connection_); }

  void PrepareToGrab(HWND window, bool uncovered) override {
    if (pictures_) return;
    // Redirecting a window that someone else does not keep redirected
    // shows its covered and off-screen parts to its program, which is
    // asked to draw them: watch its drawing from before the redirection on.
    // A window wholly in view has nothing new to draw, unless what covered
    // it has only just gone.
    const HWND outermost = vitrine::OutermostWindow(*connection_, window);
    std::optional<DrawingWatch> watch;
    if (outermost != 0 && !WindowRedirected(*connection_, outermost) &&
        (uncovered || !WhollyInView(*connection_, outermost))) {
      watch.emplace(*connection_, outermost);
    }
    pictures_ = OpenWindowPictures(*connection_);
    if (watch) watch->WaitUntilQuiet(kQuietDrawingMs, kDrawingLimitMs);
  }

 private:
  std::string displayName_;  // empty: DISPLAY's
  std::unique_ptr<XcbConnection> connection_;
  // Opened right after the connection: it keeps the desktop's windows
  // redirected, so their own content can be grabbed even where they are
  // covered or off the screen.
  std::unique_ptr<WindowPictures> pictures_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<XcbWindowHierarchy::Reading> prepared_;
  bool readAheadOver_ = false;
};

}  // namespace

X11DesktopOpening OpenX11Desktop(const char* displayName, std::unique_ptr<Clipboard> clipboard, bool redirectAtOpen) {
  X11DesktopOpening result;
  if (displayName == nullptr) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      result.error = "DISPLAY is not set";
      return result;
    }
  }
  std::string reason;
  auto connection = XcbConnection::Open(displayName, &reason);
  if (!connection) {
    result.error = reason;
    return result;
  }
  result.desktop = std::make_unique<XcbDesktop>(std::move(connection), std::move(clipboard), redirectAtOpen,
                                                displayName != nullptr ? displayName : "");
  return result;
}

}  // namespace vitrine
