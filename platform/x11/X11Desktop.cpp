#include "platform/x11/X11Desktop.h"

#include <cstdlib>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbDesktopWatch.h"
#include "platform/x11/XcbWindowDetails.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "platform/x11/XcbWindowManagerHints.h"
#include "platform/x11/XcbWindowPick.h"
#include "platform/x11/XcbWindowPictures.h"

namespace vitrine {

namespace {

// The clipboard of a desktop that was given none.
class UnavailableClipboard final : public Clipboard {
 public:
  bool PlacePicture(const Bitmap32&) override { return false; }
};

class XcbDesktop final : public Desktop {
 public:
  XcbDesktop(std::unique_ptr<XcbConnection> connection, std::unique_ptr<Clipboard> clipboard, std::string displayName)
      : displayName_(std::move(displayName)),
        connection_(std::move(connection)),
        pictures_(OpenWindowPictures(*connection_)),
        clipboard_(clipboard ? std::move(clipboard) : std::make_unique<UnavailableClipboard>()) {}

  std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) override {
    return CaptureWindowHierarchy(*connection_, applicationWindow);
  }
  WindowPictures& Pictures() override { return *pictures_; }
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

 private:
  std::string displayName_;  // empty: DISPLAY's
  std::unique_ptr<XcbConnection> connection_;
  // Opened right after the connection: it keeps the desktop's windows
  // redirected, so their own content can be grabbed even where they are
  // covered or off the screen.
  std::unique_ptr<WindowPictures> pictures_;
  std::unique_ptr<Clipboard> clipboard_;
};

}  // namespace

X11DesktopOpening OpenX11Desktop(const char* displayName, std::unique_ptr<Clipboard> clipboard) {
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
  result.desktop = std::make_unique<XcbDesktop>(std::move(connection), std::move(clipboard),
                                                displayName != nullptr ? displayName : "");
  return result;
}

}  // namespace vitrine
