// The session's windows as one hierarchy: native windows placed among
// Xwayland's top-level windows by KWin's stacking, the X windows' own levels
// left to the X side, and the handles native windows keep.

#include "platform/kwin/KWinHierarchy.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vitrine::kwin {
namespace {

// An X side of fixed windows: the top level in order, topmost first, and
// each window's children.
class FixedX11 final : public WindowHierarchy {
 public:
  FixedX11(std::vector<HWND> top, std::map<HWND, std::vector<HWND>> children = {})
      : top_(std::move(top)), children_(std::move(children)) {}

  HWND GetWindow(HWND window, unsigned command) override {
    if (command == GW_HWNDFIRST) return top_.empty() ? 0 : top_.front();
    const std::vector<HWND>* level = &top_;
    for (const auto& [parent, kids] : children_) {
      for (const HWND kid : kids) {
        if (kid == window) level = &kids;
      }
    }
    for (std::size_t i = 0; i + 1 < level->size(); ++i) {
      if ((*level)[i] == window) return (*level)[i + 1];
    }
    return 0;
  }
  HWND FindWindowExA(HWND parent, HWND) override {
    const auto kids = children_.find(parent);
    return kids == children_.end() || kids->second.empty() ? 0 : kids->second.front();
  }
  int GetWindowTextA(HWND window, std::string& text, int) override {
    text = "x" + std::to_string(window);
    return static_cast<int>(text.size());
  }
  bool IsWindowVisible(HWND) override { return true; }

 private:
  std::vector<HWND> top_;
  std::map<HWND, std::vector<HWND>> children_;
};

std::string Uuid(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "{%08x-0000-4000-8000-000000000000}", n);
  return text;
}

KWinWindow Native(int n, int stacking, bool visible = true) {
  KWinWindow window;
  window.InternalId = Uuid(n);
  window.Caption = "native " + std::to_string(n);
  window.Stacking = stacking;
  window.Visible = visible;
  return window;
}

KWinWindow Xwayland(int n, int stacking, std::uint32_t client, std::uint32_t frame = 0) {
  KWinWindow window;
  window.InternalId = Uuid(n);
  window.Stacking = stacking;
  window.Xwayland = true;
  window.X11Window = client;
  window.X11Frame = frame;
  return window;
}

// The top level by names: "nN" a native window of uuid N, "xN" X window N.
std::vector<std::string> TopLevel(KWinHierarchy& windows) {
  std::vector<std::string> names;
  for (HWND w = windows.GetWindow(0, GW_HWNDFIRST); w != 0 && names.size() < 20;
       w = windows.GetWindow(w, GW_HWNDNEXT)) {
    if (const KWinWindow* native = windows.Native(w)) {
      names.push_back("n" + std::to_string(std::stoul(native->InternalId.substr(1, 8), nullptr, 16)));
    } else {
      names.push_back("x" + std::to_string(w));
    }
  }
  return names;
}

struct OrderCase {
  const char* name;
  std::vector<HWND> x11;  // the X side's top level, topmost first
  std::vector<KWinWindow> kwin;
  std::vector<std::string> expected;
};

TEST(KWinHierarchy, TheTopLevelIsInKWinsStackingOrder) {
  const OrderCase cases[] = {
      {"native windows alone, topmost first", {}, {Native(1, 0), Native(2, 5), Native(3, 2)}, {"n2", "n3", "n1"}},
      {"an X window by its client between native ones",
       {100},
       {Native(1, 3), Xwayland(2, 2, 100), Native(3, 1)},
       {"n1", "x100", "n3"}},
      {"an X window by the frame KWin put round it", {200}, {Native(1, 1), Xwayland(2, 4, 100, 200)}, {"x200", "n1"}},
      {"X windows KWin does not list keep their place among the X ones",
       {7, 100, 8, 101},
       {Xwayland(1, 6, 100), Native(2, 9), Native(3, 5), Xwayland(4, 1, 101), Native(5, 0)},
       // x8 stays right below x100, as the X server has it.
       {"x7", "n2", "x100", "x8", "n3", "x101", "n5"}},
      {"no X side", {}, {Xwayland(1, 2, 100), Native(2, 1)}, {"n2"}},
  };
  for (const OrderCase& c : cases) {
    NativeHandles handles;
    KWinHierarchy windows(c.x11.empty() ? nullptr : std::make_unique<FixedX11>(c.x11), c.kwin, handles);
    EXPECT_EQ(TopLevel(windows), c.expected) << c.name;
  }
}

TEST(KWinHierarchy, NativeWindowsAreLeavesAndXWindowsKeepTheirLevels) {
  NativeHandles handles;
  KWinWindow hidden = Native(2, 0, /*visible=*/false);
  hidden.Caption = std::string(300, 'w');
  KWinHierarchy windows(
      std::make_unique<FixedX11>(std::vector<HWND>{100}, std::map<HWND, std::vector<HWND>>{{100, {101, 102}}}),
      {Native(1, 9), hidden, Xwayland(3, 5, 100)}, handles);
  const HWND shown = handles.For(Uuid(1));
  const HWND minimised = handles.For(Uuid(2));
  EXPECT_EQ(windows.FindWindowExA(shown, 0), 0u);
  EXPECT_EQ(windows.FindWindowExA(100, 0), 101u);
  EXPECT_EQ(windows.GetWindow(101, GW_HWNDNEXT), 102u);
  EXPECT_EQ(windows.GetWindow(102, GW_HWNDNEXT), 0u);
  EXPECT_TRUE(windows.IsWindowVisible(shown));
  EXPECT_FALSE(windows.IsWindowVisible(minimised));
  std::string text;
  EXPECT_EQ(windows.GetWindowTextA(minimised, text, 255), 254);
  EXPECT_EQ(text, std::string(254, 'w'));
  EXPECT_EQ(windows.GetWindowTextA(100, text, 255), 4);
  EXPECT_EQ(windows.HandleName(shown), "{00000001}");
  EXPECT_EQ(windows.HandleName(100), "");
  // A handle no window has now is a window that vanished.
  const HWND gone = handles.For(Uuid(9));
  EXPECT_EQ(windows.GetWindowTextA(gone, text, 255), 0);
  EXPECT_FALSE(windows.IsWindowVisible(gone));
  EXPECT_EQ(windows.GetWindow(gone, GW_HWNDNEXT), 0u);
}

TEST(NativeHandles, AreKeptForTheSessionAndNeverAnXId) {
  NativeHandles handles;
  const HWND first = handles.For(Uuid(1));
  const HWND second = handles.For(Uuid(2));
  EXPECT_NE(first, second);
  EXPECT_EQ(handles.For(Uuid(1)), first);
  EXPECT_EQ(handles.IdOf(second), Uuid(2));
  EXPECT_EQ(handles.IdOf(second + 1), "");
  EXPECT_EQ(handles.IdOf(0x00400006), "");
  // The X protocol keeps the top three bits of every id zero.
  for (const HWND handle : {first, second}) EXPECT_NE(handle & 0xE0000000u, 0u);
  EXPECT_FALSE(NativeHandles::IsNative(0x1FFFFFFF));
}

}  // namespace
}  // namespace vitrine::kwin
