#include "platform/x11/X11Desktop.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbDesktopWatch.h"
#include "platform/x11/XcbDrawingWatch.h"
#include "platform/x11/XcbEventWatch.h"
#include "platform/x11/XcbReply.h"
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

// A window manager that offers to tell a frame ahead answers at once; this
// only bounds the wait on one that offers and then says nothing.
constexpr int kFrameExtentsLimitMs = 1000;

// The windows of the X server, with the first tree read ahead.
class XcbWindowSource final : public WindowSource {
 public:
  explicit XcbWindowSource(XcbConnection& connection) : connection_(connection) {}

  std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) override {
    // A read-ahead begun later would stand for the windows of its own time.
    readAheadOver_ = true;
    if (!prepared_) return CaptureWindowHierarchy(connection_, applicationWindow);
    const std::unique_ptr<XcbWindowHierarchy> early = prepared_->Finish();
    prepared_.reset();
    return XcbWindowHierarchy::Capture(connection_, applicationWindow, {}, XcbWindowHierarchy::Search::kClientList,
                                       early.get());
  }
  bool PrepareHierarchy() override {
    if (readAheadOver_) return false;
    if (!prepared_) {
      prepared_ = std::make_unique<XcbWindowHierarchy::Reading>(connection_, 0);
    } else if (!prepared_->Done()) {
      prepared_->Step();
    }
    return !prepared_->Done();
  }
  std::vector<WindowIdentity> ReadIdentities(const std::vector<HWND>& windows) override {
    return ReadWindowIdentities(connection_, windows);
  }
  WindowDetails ReadDetails(HWND window) override { return ReadWindowDetails(connection_, window); }
  bool WindowExists(HWND window) override { return vitrine::WindowExists(connection_, window); }
  bool WindowShown(HWND window) override { return vitrine::WindowShown(connection_, window); }
  HWND ActiveWindow() override { return vitrine::ActiveWindow(connection_); }
  HWND RootWindow() override {
    const xcb_screen_t* screen = connection_.DefaultScreen();
    return screen != nullptr ? screen->root : 0;
  }
  HWND OutermostWindow(HWND window) override { return vitrine::OutermostWindow(connection_, window); }
  double ScreenDotsPerInch() override { return vitrine::ScreenDotsPerInch(connection_); }

 private:
  XcbConnection& connection_;
  std::unique_ptr<XcbWindowHierarchy::Reading> prepared_;
  bool readAheadOver_ = false;
};

// The pictures of the X server's windows, read by one XcbWindowPictures
// made at the first need: at once for a desktop that keeps every window's
// pixels from its opening, else at the first picture, or (keeping only the
// target's) when a grab is readied.
class XcbPictureSource final : public PictureSource {
 public:
  XcbPictureSource(XcbConnection& connection, bool redirectAtOpen) : connection_(connection) {
    if (redirectAtOpen) Own();
  }

  std::string Absence() const override { return {}; }
  void KeepPictures() override { Own(); }
  WindowDC GetDC(HWND window) override { return Own().GetDC(window); }
  bool GetClientRect(HWND window, RECT& rect) override { return Own().GetClientRect(window, rect); }
  bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy, int sw, int sh,
                  std::uint32_t rop) override {
    return Own().StretchBlt(dest, dx, dy, dw, dh, src, sx, sy, sw, sh, rop);
  }
  bool OwnAlpha(WindowDC& src) override { return Own().OwnAlpha(src); }
  WindowGrabResult GrabClientArea(HWND window) override { return Own().GrabClientArea(window); }

  bool PrepareToGrab(HWND window, bool uncovered) override {
    if (pictures_) return true;
    pictures_ = std::make_unique<XcbWindowPictures>(
        connection_, XcbWindowPictures::Options{.redirectDesktop = false, .keepSegments = false});
    XcbWindowPictures& pictures = *pictures_;
    const HWND outermost = vitrine::OutermostWindow(connection_, window);
    if (outermost == 0 || !pictures.CompositeInUse()) return true;
    const auto end = std::chrono::steady_clock::now() + kRedrawLimit;
    // Kept off the screen by someone else: its pixmap holds what its
    // program drew.
    if (WindowRedirected(connection_, outermost)) {
      pictures.ReadOffScreen(outermost);
      return true;
    }
    // What of the window the grab copies and the screen does not show:
    // keeping its pixels off the screen shows those parts to its program,
    // which is asked to draw them, and the grab waits for that drawing.
    // A window that shows nothing fails the grab without that.
    std::optional<HiddenParts> hidden = ReadHiddenParts(connection_, outermost);
    const std::optional<PixelArea> copied =
        hidden ? AreaInOutermost(window, outermost, hidden->border) : std::optional<PixelArea>();
    std::vector<PixelArea> shown;
    if (copied) shown = Within(hidden->parts, *copied);
    if (shown.empty()) {
      // Wholly in view: the screen holds the picture, unless what lay over
      // it has only just gone.
      if (uncovered && DrawingCanBeWatched(connection_)) {
        DrawingWatch(connection_, HiddenParts{outermost, 0, {}}).WaitUntilQuiet(kRedrawQuiet, end);
      }
      return true;
    }
    std::optional<DrawingWatch> watch;
    if (DrawingCanBeWatched(connection_)) watch.emplace(connection_, *hidden);
    if (!pictures.KeepOffScreen(outermost, watch ? &*watch : nullptr) || !watch) return true;
    return watch->WaitForDrawing(std::move(shown), kRedrawQuiet, end);
  }

 protected:
  // Contexts are the inner pictures' own (GetDC hands out theirs): none
  // comes back here.
  void ReleaseDC(HWND, WindowDC&) noexcept override {}

 private:
  XcbWindowPictures& Own() {
    if (!pictures_) pictures_ = std::make_unique<XcbWindowPictures>(connection_, XcbWindowPictures::Options{});
    return *pictures_;
  }

  // `window`'s inside in the coordinates of `outermost`'s outer rectangle
  // (its border `border`); none when either is gone or `window` has no
  // pixels to show (unmapped, or input-only).
  std::optional<PixelArea> AreaInOutermost(HWND window, HWND outermost, int border) {
    xcb_connection_t* c = connection_.get();
    const auto geometry = xcb_get_geometry(c, window);
    const auto attributes = xcb_get_window_attributes(c, window);
    const auto place = xcb_translate_coordinates(c, window, outermost, 0, 0);
    const auto g = xcb::Fetch(c, geometry, xcb_get_geometry_reply);
    const auto a = xcb::Fetch(c, attributes, xcb_get_window_attributes_reply);
    const auto at = xcb::Fetch(c, place, xcb_translate_coordinates_reply);
    if (!g || !a || !at || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
      return std::nullopt;
    }
    return PixelArea{at->dst_x + border, at->dst_y + border, g->width, g->height};
  }

  XcbConnection& connection_;
  // Keeps the desktop's windows redirected (or, for one grab, its target),
  // so their own content can be grabbed even where they are covered or off
  // the screen.
  std::unique_ptr<XcbWindowPictures> pictures_;
};

// What the X server's window manager is told; whoever manages the screen
// hears it (and with none, the hints wait for one).
class XcbHints final : public WindowManagerHints {
 public:
  explicit XcbHints(XcbConnection& connection) : connection_(connection) {}

  std::string Absence() const override { return {}; }
  void RefuseFocus(HWND window) override { vitrine::RefuseFocus(connection_, window); }
  void SetStaysAbove(HWND window, bool above) override { vitrine::SetStaysAbove(connection_, window, above); }
  std::optional<FrameExtents> RequestFrameExtents(HWND window) override {
    if (asked_ && *asked_ == window) {
      const bool sent = askedSent_;
      asked_.reset();
      if (!sent) return std::nullopt;
      return vitrine::AwaitFrameExtents(connection_, window, kFrameExtentsLimitMs);
    }
    return vitrine::RequestFrameExtents(connection_, window, kFrameExtentsLimitMs);
  }
  void AskFrameExtents(HWND window) override {
    asked_ = window;
    askedSent_ = vitrine::AskFrameExtents(connection_, window);
  }

 private:
  XcbConnection& connection_;
  // The window whose frame was asked for ahead, and whether the request went.
  std::optional<HWND> asked_;
  bool askedSent_ = false;
};

class XcbPicking final : public Picking {
 public:
  explicit XcbPicking(XcbConnection& connection) : connection_(connection) {}

  std::string Absence() const override { return {}; }
  std::unique_ptr<WindowPick> BeginPick(HWND applicationWindow, ListedRule listed) override {
    return BeginXcbPick(connection_, applicationWindow, std::move(listed));
  }

 private:
  XcbConnection& connection_;
};

// Each watch has a connection of its own, so that its events never mix
// with the program's.
class XcbWatching final : public Watching {
 public:
  explicit XcbWatching(std::string displayName) : displayName_(std::move(displayName)) {}

  std::string Absence(Watched) const override { return {}; }
  std::unique_ptr<DesktopWatch> WatchDesktop(HWND applicationWindow) override {
    return WatchXcbDesktop(displayName_, applicationWindow);
  }
  std::unique_ptr<PropertyWatch> WatchProperties(HWND window, HWND frame) override {
    return WatchXcbProperties(displayName_, window, frame);
  }
  std::unique_ptr<WindowEventWatch> WatchWindowEvents(HWND window, bool includeChildren) override {
    return WatchXcbWindowEvents(displayName_, window, includeChildren);
  }

 private:
  std::string displayName_;  // empty: DISPLAY's
};

class XcbDesktop final : public Desktop {
 public:
  XcbDesktop(std::unique_ptr<XcbConnection> connection, std::unique_ptr<Clipboard> clipboard, bool redirectAtOpen,
             std::string displayName)
      : connection_(std::move(connection)),
        windows_(*connection_),
        pictures_(*connection_, redirectAtOpen),
        hints_(*connection_),
        picking_(*connection_),
        watching_(std::move(displayName)),
        clipboard_(clipboard ? std::move(clipboard) : std::make_unique<UnavailableClipboard>()) {}

  WindowSource& Windows() override { return windows_; }
  PictureSource& Pictures() override { return pictures_; }
  WindowManagerHints& Hints() override { return hints_; }
  Picking& Picker() override { return picking_; }
  Watching& Watcher() override { return watching_; }
  Clipboard& SystemClipboard() override { return *clipboard_; }

 private:
  std::unique_ptr<XcbConnection> connection_;
  XcbWindowSource windows_;
  XcbPictureSource pictures_;
  XcbHints hints_;
  XcbPicking picking_;
  XcbWatching watching_;
  std::unique_ptr<Clipboard> clipboard_;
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
