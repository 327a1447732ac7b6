#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/WindowHierarchy.h"

namespace vitrine {

// An in-memory desktop for the rule tables of the window walk: windows with
// texts, a shown state and a Z order, and nothing else.
class FakeDesktop final : public WindowHierarchy {
 public:
  // Adds a window below its existing siblings in Z order (so the first window
  // added at a level is the topmost). `parent` 0 makes a top-level window.
  // `handle` 0 picks the next free handle. `text` is raw bytes.
  HWND Add(HWND parent, std::string text, bool mapped = true, HWND handle = 0);

  // Removes the window and everything below it.
  void Destroy(HWND window);

  HWND GetWindow(HWND window, unsigned command) override;
  HWND FindWindowExA(HWND parent, HWND childAfter) override;
  int GetWindowTextA(HWND window, std::string& text, int maxCount) override;
  bool IsWindowVisible(HWND window) override;

  bool Exists(HWND window) const { return Find(window) != nullptr; }
  HWND Parent(HWND window) const;

 private:
  struct Window {
    HWND parent = 0;
    std::size_t index = 0;  // in the parent's children
    std::string text;
    bool viewable = false;  // mapped and every ancestor mapped
    std::vector<HWND> children;
  };

  const Window* Find(HWND window) const;

  std::unordered_map<HWND, Window> windows_;
  std::vector<HWND> topLevel_;
  HWND nextHandle_ = 0x400000;
};

// The windows of a FakeDesktop as a desktop's window source: no identities,
// no active window, no root, no resolution.
class FakeWindowSource final : public WindowSource {
 public:
  explicit FakeWindowSource(FakeDesktop& windows) : windows_(windows) {}

  std::unique_ptr<WindowHierarchy> CaptureHierarchy(HWND applicationWindow) override;
  bool PrepareHierarchy() override { return false; }
  std::vector<WindowIdentity> ReadIdentities(const std::vector<HWND>& windows) override {
    return std::vector<WindowIdentity>(windows.size());
  }
  WindowDetails ReadDetails(HWND window) override;
  bool WindowExists(HWND window) override { return windows_.Exists(window); }
  bool WindowShown(HWND window) override { return windows_.IsWindowVisible(window); }
  HWND ActiveWindow() override { return 0; }
  HWND RootWindow() override { return 0; }
  HWND OutermostWindow(HWND window) override;
  double ScreenDotsPerInch() override { return 0; }

 private:
  FakeDesktop& windows_;
};

// A desktop of a FakeDesktop's windows and nothing more: every other role
// is its null implementation, as on a backend that has none of them.
class BareDesktop final : public Desktop {
 public:
  explicit BareDesktop(FakeDesktop& windows) : windows_(windows) {}

  WindowSource& Windows() override { return windows_; }
  PictureSource& Pictures() override { return pictures_; }
  WindowManagerHints& Hints() override { return hints_; }
  Picking& Picker() override { return picking_; }
  Watching& Watcher() override { return watching_; }
  Clipboard& SystemClipboard() override { return clipboard_; }

 private:
  class NoClipboard final : public Clipboard {
   public:
    bool PlacePicture(const Bitmap32&) override { return false; }
  };

  FakeWindowSource windows_;
  NoPictures pictures_;
  NoWindowManager hints_;
  NoPicking picking_;
  NoWatching watching_;
  NoClipboard clipboard_;
};

// The roles a test desktop withholds from the desktop it lends the others
// of.
struct WithheldRoles {
  bool pictures = false;
  bool hints = false;
  bool picking = false;
  bool watching = false;
};

// A real desktop with some of its roles withheld, handed out as their null
// implementations, as a backend without them would: the program's windows
// meet the absence on a real server.
class WithholdingDesktop final : public Desktop {
 public:
  WithholdingDesktop(std::unique_ptr<Desktop> lender, WithheldRoles withheld)
      : lender_(std::move(lender)), withheld_(withheld) {}

  WindowSource& Windows() override { return lender_->Windows(); }
  PictureSource& Pictures() override { return withheld_.pictures ? pictures_ : lender_->Pictures(); }
  WindowManagerHints& Hints() override {
    return withheld_.hints ? static_cast<WindowManagerHints&>(hints_) : lender_->Hints();
  }
  Picking& Picker() override { return withheld_.picking ? static_cast<Picking&>(picking_) : lender_->Picker(); }
  Watching& Watcher() override { return withheld_.watching ? static_cast<Watching&>(watching_) : lender_->Watcher(); }
  Clipboard& SystemClipboard() override { return lender_->SystemClipboard(); }

 private:
  std::unique_ptr<Desktop> lender_;
  WithheldRoles withheld_;
  NoPictures pictures_;
  NoWindowManager hints_;
  NoPicking picking_;
  NoWatching watching_;
};

}  // namespace vitrine
