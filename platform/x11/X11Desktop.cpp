#include "platform/x11/X11Desktop.h"

#include <cstdlib>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbWindowHierarchy.h"
#include "platform/x11/XcbWindowManagerHints.h"
#include "platform/x11/XcbWindowPictures.h"

namespace vitrine {

namespace {

class XcbDesktop final : public Desktop {
 public:
  explicit XcbDesktop(std::unique_ptr<XcbConnection> connection)
      : connection_(std::move(connection)), pictures_(OpenWindowPictures(*connection_)) {}

  std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) override {
    return CaptureWindowHierarchy(*connection_, applicationWindow);
  }
  WindowPictures& Pictures() override { return *pictures_; }
  void RefuseFocus(HWND window) override { vitrine::RefuseFocus(*connection_, window); }
  void SetStaysAbove(HWND window, bool above) override { vitrine::SetStaysAbove(*connection_, window, above); }

 private:
  std::unique_ptr<XcbConnection> connection_;
  // Opened right after the connection: it keeps the desktop's windows
  // redirected, so their own content can be grabbed even where they are
  // covered or off the screen.
  std::unique_ptr<WindowPictures> pictures_;
};

}  // namespace

X11DesktopOpening OpenX11Desktop(const char* displayName) {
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
  result.desktop = std::make_unique<XcbDesktop>(std::move(connection));
  return result;
}

}  // namespace vitrine
