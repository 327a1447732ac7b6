#include "platform/kwin/KWinDesktop.h"

#include <sys/epoll.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/OwnedDescriptor.h"
#include "platform/desktop/StretchNearest.h"
#include "platform/kwin/KWinHierarchy.h"
#include "platform/kwin/KWinIdentity.h"
#include "platform/kwin/KWinSession.h"

namespace vitrine::kwin {
namespace {

// KWin's window of `id` in `list`, null when it lists none.
const KWinWindow* FindById(const KWinWindowList& list, const std::string& id) {
  for (const KWinWindow& window : list.Windows) {
    if (window.InternalId == id) return &window;
  }
  return nullptr;
}

// Pictures of native windows by KWin, of X windows by the X11 desktop. A
// native window's picture is taken once per context, at the first question
// (its size or its pixels), so that the size and the pixels of one grab
// come from one picture.
class KWinPictures final : public PictureSource {
 public:
  KWinPictures(KWinSession& session, const NativeHandles& handles, PictureSource& x11, DesktopNotice notice)
      : session_(session), handles_(handles), x11_(x11), notice_(std::move(notice)) {}

  std::string Absence() const override { return {}; }

  // KWin keeps every native window's pixels itself.
  void KeepPictures() override { x11_.KeepPictures(); }

  bool PrepareToGrab(HWND window, bool uncovered) override {
    // KWin pictures a native window from its own buffer, covered or not.
    return NativeHandles::IsNative(window) || x11_.PrepareToGrab(window, uncovered);
  }

  WindowGrabResult GrabClientArea(HWND window) override {
    if (!NativeHandles::IsNative(window)) return x11_.GrabClientArea(window);
    WindowGrabResult result;
    const Bitmap32* picture = Picture(window, result.picture);
    if (picture != nullptr && picture != &result.picture) result.picture = *picture;
    switch (lastFailure_) {
      case KWinFailure::None:
        result.ownAlpha = picture != nullptr;
        if (picture == nullptr) result.failure = WindowGrabFailure::NoClientArea;
        return result;
      case KWinFailure::Gone:
        result.failure = WindowGrabFailure::NoSuchWindow;
        break;
      case KWinFailure::NotAuthorised:
        result.failure = WindowGrabFailure::Refused;
        break;
      case KWinFailure::NotShown:
      case KWinFailure::TimedOut:
        result.failure = WindowGrabFailure::NotShown;
        break;
      case KWinFailure::NoSession:
      case KWinFailure::Other:
        result.failure = WindowGrabFailure::WentAway;
        break;
    }
    result.picture.Clear();
    result.picture.ReleaseMemory();
    return result;
  }

  WindowDC GetDC(HWND window) override {
    if (!NativeHandles::IsNative(window)) return x11_.GetDC(window);
    ++held_[window].contexts;
    return WindowDC(*this, window);
  }

  bool GetClientRect(HWND window, RECT& rect) override {
    if (!NativeHandles::IsNative(window)) return x11_.GetClientRect(window, rect);
    rect = RECT{};
    const Bitmap32* picture = Picture(window, loose_);
    if (picture == nullptr) return false;
    rect.Right = picture->Width();
    rect.Bottom = picture->Height();
    return true;
  }

  bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy, int sw, int sh,
                  std::uint32_t rop) override {
    if (src.Owner() != this) return x11_.StretchBlt(dest, dx, dy, dw, dh, src, sx, sy, sw, sh, rop);
    const Bitmap32* picture = rop == SRCCOPY ? Picture(src.Window(), loose_) : nullptr;
    if (picture == nullptr) {
      static const Bitmap32 kNone;
      StretchNearest(kNone, 0, 0, std::max(sw, 1), std::max(sh, 1), dest, dx, dy, dw, dh);
      return false;
    }
    StretchNearest(*picture, -sx, -sy, sw, sh, dest, dx, dy, dw, dh);
    return true;
  }

  bool OwnAlpha(WindowDC& src) override {
    // KWin sends the window's own alpha, 255 where it has none.
    return src.Owner() == this || x11_.OwnAlpha(src);
  }

 protected:
  void ReleaseDC(HWND window, WindowDC&) noexcept override {
    const auto held = held_.find(window);
    if (held != held_.end() && --held->second.contexts <= 0) held_.erase(held);
  }

 private:
  struct Held {
    int contexts = 0;
    bool taken = false;
    Bitmap32 picture;  // empty when KWin gave none
  };

  // The picture of native `window` (into `loose` unless a context holds
  // one), taken now unless a context has it already; null when KWin gave
  // none.
  const Bitmap32* Picture(HWND window, Bitmap32& loose) {
    const auto held = held_.find(window);
    if (held != held_.end() && held->second.taken)
      return held->second.picture.Empty() ? nullptr : &held->second.picture;
    Bitmap32& picture = held != held_.end() ? held->second.picture : loose;
    if (held != held_.end()) held->second.taken = true;
    const std::string id = handles_.IdOf(window);
    const KWinCapture capture =
        id.empty() ? KWinCapture{KWinFailure::Gone, {}} : session_.CaptureWindow(id, picture, kKWinBound);
    lastFailure_ = capture.Failure;
    if (capture.Failure == KWinFailure::NotAuthorised && !refusalTold_) {
      refusalTold_ = true;
      if (notice_) notice_(capture.Message);
    }
    return capture && !picture.Empty() ? &picture : nullptr;
  }

  KWinSession& session_;
  const NativeHandles& handles_;
  PictureSource& x11_;
  DesktopNotice notice_;
  std::unordered_map<HWND, Held> held_;
  Bitmap32 loose_;  // a picture asked for without a context
  KWinFailure lastFailure_ = KWinFailure::None;
  bool refusalTold_ = false;
};

using Compose = std::function<std::unique_ptr<WindowHierarchy>(std::unique_ptr<WindowHierarchy> x11)>;

// KWin's changes beside the X11 desktop's, on one descriptor.
class KWinDesktopWatch final : public DesktopWatch {
 public:
  KWinDesktopWatch(std::unique_ptr<KWinWatch> kwin, std::unique_ptr<DesktopWatch> x11, Compose compose)
      : kwin_(std::move(kwin)),
        x11_(std::move(x11)),
        compose_(std::move(compose)),
        epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    for (const int fd : {kwin_->Descriptor(), x11_ ? x11_->Descriptor() : -1}) {
      if (fd < 0) continue;
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event);
    }
  }

  int Descriptor() const override { return epoll_.Get(); }

  bool Drain() override {
    const bool kwin = kwin_->Drain();
    const bool x11 = x11_ && x11_->Descriptor() >= 0 && x11_->Drain();
    return kwin || x11;
  }

  bool Pending() const override { return x11_ && x11_->Pending(); }

  void Reread() override {
    if (x11_) x11_->Reread();
  }

  std::unique_ptr<WindowHierarchy> Heard() override {
    std::unique_ptr<WindowHierarchy> x11 = x11_ ? x11_->Heard() : nullptr;
    // KWin's list is read afresh: it is one request.
    return x11 ? compose_(std::move(x11)) : nullptr;
  }

 private:
  std::unique_ptr<KWinWatch> kwin_;
  std::unique_ptr<DesktopWatch> x11_;
  Compose compose_;
  OwnedDescriptor epoll_;
};

using Resolve = std::function<PickedWindow(const std::string& id)>;

// KWin's own pick (its crosshair; it outlines nothing of ours) as the
// desktop's pick.
class KWinWindowPick final : public WindowPick {
 public:
  KWinWindowPick(std::unique_ptr<KWinPick> pick, Resolve resolve)
      : pick_(std::move(pick)), resolve_(std::move(resolve)) {
    Process();
  }

  int Descriptor() const override { return state_ == State::Running ? pick_->Descriptor() : -1; }

  State Process() override {
    if (state_ != State::Running) return state_;
    switch (pick_->Current()) {
      case KWinPick::State::Running:
        break;
      case KWinPick::State::Picked:
        result_ = resolve_(pick_->PickedId());
        state_ = State::Picked;
        break;
      case KWinPick::State::Cancelled:
        state_ = State::Cancelled;
        break;
      case KWinPick::State::Failed:
        state_ = State::Failed;
        break;
    }
    return state_;
  }

  State Current() const override { return state_; }
  const PickedWindow& Result() const override { return result_; }
  HWND Outlined() const override { return 0; }
  // KWin's crosshair stays until the person clicks or cancels; its answer
  // is then dropped.
  void Cancel() override {
    if (state_ == State::Running) state_ = State::Cancelled;
  }

 private:
  std::unique_ptr<KWinPick> pick_;
  Resolve resolve_;
  State state_ = State::Running;
  PickedWindow result_;
};

// What the desktop knows of the session's windows: KWin's list, kept by
// handle, and the X11 desktop's for X windows.
class KWinWindows {
 public:
  KWinWindows(KWinSession& session, WindowSource& x11) : session_(session), x11_(x11) {}

  NativeHandles& Handles() { return handles_; }
  WindowSource& X11() { return x11_; }
  KWinSession& Session() { return session_; }

  std::unique_ptr<WindowHierarchy> Composed(std::unique_ptr<WindowHierarchy> x11) {
    const KWinWindowList list = session_.ListWindows();
    return std::make_unique<KWinHierarchy>(std::move(x11), list.Windows, handles_);
  }

  // KWin's window behind native `window` as KWin lists it now, or none.
  std::optional<KWinWindow> Native(HWND window) {
    const std::string id = handles_.IdOf(window);
    if (id.empty()) return std::nullopt;
    const KWinWindowList list = session_.ListWindows();
    const KWinWindow* found = FindById(list, id);
    return found != nullptr ? std::optional<KWinWindow>(*found) : std::nullopt;
  }

  // The chain of KWin's window `id`: a native window alone, or an X
  // window's client.
  PickedWindow Picked(const std::string& id) {
    PickedWindow picked;
    const KWinWindowList list = session_.ListWindows();
    const KWinWindow* window = FindById(list, id);
    if (window == nullptr) return picked;
    if (!window->Xwayland) {
      picked.chain.push_back(handles_.For(window->InternalId));
    } else if (window->X11Window != 0) {
      picked.chain.push_back(window->X11Window);
    }
    return picked;
  }

 private:
  KWinSession& session_;
  WindowSource& x11_;
  NativeHandles handles_;
};

WindowIdentity IdentityOf(const KWinWindow& window) {
  WindowIdentity identity;
  identity.instance = window.ResourceName;
  identity.className = window.ResourceClass;
  if (window.Pid > 0 && window.Pid <= 0xFFFFFFFF) identity.pid = static_cast<std::uint32_t>(window.Pid);
  return identity;
}

class KWinWindowSource final : public WindowSource {
 public:
  explicit KWinWindowSource(KWinWindows& windows) : windows_(windows), x11_(windows.X11()) {}

  std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) override {
    return windows_.Composed(x11_.CaptureHierarchy(applicationWindow));
  }

  bool PrepareHierarchy() override { return x11_.PrepareHierarchy(); }

  std::vector<WindowIdentity> ReadIdentities(const std::vector<HWND>& windows) override {
    std::vector<HWND> x;
    for (const HWND window : windows) {
      if (!NativeHandles::IsNative(window)) x.push_back(window);
    }
    std::vector<WindowIdentity> xIdentities = x11_.ReadIdentities(x);
    // KWin is asked only when a native window is among them.
    const KWinWindowList list = x.size() < windows.size() ? windows_.Session().ListWindows() : KWinWindowList{};
    std::vector<WindowIdentity> identities;
    identities.reserve(windows.size());
    std::size_t nextX = 0;
    for (const HWND window : windows) {
      if (!NativeHandles::IsNative(window)) {
        identities.push_back(nextX < xIdentities.size() ? std::move(xIdentities[nextX]) : WindowIdentity{});
        ++nextX;
        continue;
      }
      const KWinWindow* native = FindById(list, windows_.Handles().IdOf(window));
      identities.push_back(native != nullptr ? IdentityOf(*native) : WindowIdentity{});
    }
    return identities;
  }

  WindowDetails ReadDetails(HWND window) override {
    if (!NativeHandles::IsNative(window)) return x11_.ReadDetails(window);
    WindowDetails details;
    details.window = window;
    const std::optional<KWinWindow> native = windows_.Native(window);
    if (!native) return details;
    details.exists = true;
    details.title = native->Caption;
    details.identity = IdentityOf(*native);
    details.rootX = native->Client.Left;
    details.rootY = native->Client.Top;
    details.width = native->Client.Width;
    details.height = native->Client.Height;
    details.mapState = native->Visible ? WindowDetails::MapState::Viewable : WindowDetails::MapState::Unmapped;
    details.managed = true;
    details.name = ShortIdentity(native->InternalId);
    details.desktopFile = native->DesktopFileName;
    return details;
  }

  bool WindowExists(HWND window) override {
    if (!NativeHandles::IsNative(window)) return x11_.WindowExists(window);
    return windows_.Native(window).has_value();
  }

  bool WindowShown(HWND window) override {
    if (!NativeHandles::IsNative(window)) return x11_.WindowShown(window);
    const std::optional<KWinWindow> native = windows_.Native(window);
    return native && native->Shown;
  }

  HWND ActiveWindow() override {
    const KWinWindowList list = windows_.Session().ListWindows();
    for (const KWinWindow& window : list.Windows) {
      if (!window.Active) continue;
      if (!window.Xwayland) return windows_.Handles().For(window.InternalId);
      if (window.X11Window != 0) return window.X11Window;
    }
    return list ? 0 : x11_.ActiveWindow();
  }

  // Xwayland's root holds the X windows alone, not the screen.
  HWND RootWindow() override { return 0; }

  HWND OutermostWindow(HWND window) override {
    if (!NativeHandles::IsNative(window)) return x11_.OutermostWindow(window);
    return WindowExists(window) ? window : 0;
  }

  double ScreenDotsPerInch() override { return x11_.ScreenDotsPerInch(); }

 private:
  KWinWindows& windows_;
  WindowSource& x11_;
};

class KWinPicking final : public Picking {
 public:
  explicit KWinPicking(KWinWindows& windows) : windows_(windows) {}

  std::string Absence() const override { return {}; }

  std::unique_ptr<WindowPick> BeginPick(HWND, ListedRule) override {
    return std::make_unique<KWinWindowPick>(windows_.Session().BeginPick(),
                                            [this](const std::string& id) { return windows_.Picked(id); });
  }

 private:
  KWinWindows& windows_;
};

class KWinWatching final : public Watching {
 public:
  KWinWatching(KWinWindows& windows, Watching& x11) : windows_(windows), x11_(x11) {}

  std::string Absence(Watched what) const override { return x11_.Absence(what); }

  std::unique_ptr<DesktopWatch> WatchDesktop(HWND applicationWindow) override {
    std::unique_ptr<KWinWatch> kwin = windows_.Session().Watch();
    if (!kwin) return nullptr;
    return std::make_unique<KWinDesktopWatch>(
        std::move(kwin), x11_.WatchDesktop(applicationWindow),
        [this](std::unique_ptr<WindowHierarchy> x11) { return windows_.Composed(std::move(x11)); });
  }

  // A native window has no X properties or events: no watch starts.
  std::unique_ptr<PropertyWatch> WatchProperties(HWND window, HWND frame) override {
    if (NativeHandles::IsNative(window)) return nullptr;
    return x11_.WatchProperties(window, frame);
  }

  std::unique_ptr<WindowEventWatch> WatchWindowEvents(HWND window, bool includeChildren) override {
    if (NativeHandles::IsNative(window)) return nullptr;
    return x11_.WatchWindowEvents(window, includeChildren);
  }

 private:
  KWinWindows& windows_;
  Watching& x11_;
};

class KWinDesktop final : public Desktop {
 public:
  KWinDesktop(std::unique_ptr<KWinSession> session, std::unique_ptr<Desktop> x11, DesktopNotice notice)
      : session_(std::move(session)),
        x11_(std::move(x11)),
        windows_(*session_, x11_->Windows()),
        source_(windows_),
        pictures_(*session_, windows_.Handles(), x11_->Pictures(), std::move(notice)),
        picking_(windows_),
        watching_(windows_, x11_->Watcher()) {}

  WindowSource& Windows() override { return source_; }
  PictureSource& Pictures() override { return pictures_; }
  // The program's own windows are X windows of Xwayland.
  WindowManagerHints& Hints() override { return x11_->Hints(); }
  Picking& Picker() override { return picking_; }
  Watching& Watcher() override { return watching_; }
  Clipboard& SystemClipboard() override { return x11_->SystemClipboard(); }

 private:
  std::unique_ptr<KWinSession> session_;
  std::unique_ptr<Desktop> x11_;
  KWinWindows windows_;
  KWinWindowSource source_;
  KWinPictures pictures_;
  KWinPicking picking_;
  KWinWatching watching_;
};

}  // namespace

KWinDesktopOpening OpenKWinDesktop(std::unique_ptr<Desktop>& xwayland, DesktopNotice notice) {
  KWinDesktopOpening opening;
  if (!xwayland) {
    opening.error = "no X11 desktop of Xwayland to join KWin's windows to";
    return opening;
  }
  std::unique_ptr<KWinSession> session = KWinSession::Connect();
  if (!session) {
    opening.error = "no session bus to reach KWin on";
    return opening;
  }
  if (!session->HasKWin()) {
    opening.error = "KWin is not on the session bus";
    return opening;
  }
  opening.desktop = std::make_unique<KWinDesktop>(std::move(session), std::move(xwayland), std::move(notice));
  return opening;
}

}  // namespace vitrine::kwin
