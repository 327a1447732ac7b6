#include "platform/kwin/KWinHierarchy.h"

#include <algorithm>

#include "platform/base/Utf8.h"
#include "platform/kwin/KWinIdentity.h"

namespace vitrine::kwin {

HWND NativeHandles::For(const std::string& internalId) {
  const auto [it, added] = handles_.try_emplace(internalId, kFirst + static_cast<HWND>(ids_.size()));
  if (added) ids_.push_back(internalId);
  return it->second;
}

std::string NativeHandles::IdOf(HWND window) const {
  if (!IsNative(window) || window - kFirst >= ids_.size()) return {};
  return ids_[window - kFirst];
}

KWinHierarchy::KWinHierarchy(std::unique_ptr<WindowHierarchy> x11, const std::vector<KWinWindow>& windows,
                             NativeHandles& handles)
    : x11_(std::move(x11)) {
  std::vector<std::pair<int, HWND>> natives;  // stacking, handle
  std::unordered_map<HWND, int> xStacking;    // an X window KWin lists, by client and by frame
  for (const KWinWindow& window : windows) {
    if (window.Xwayland) {
      if (window.X11Window != 0) xStacking[window.X11Window] = window.Stacking;
      if (window.X11Frame != 0) xStacking[window.X11Frame] = window.Stacking;
      continue;
    }
    const HWND handle = handles.For(window.InternalId);
    natives_[handle] = window;
    natives.emplace_back(window.Stacking, handle);
  }
  std::stable_sort(natives.begin(), natives.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Before each X window KWin stacks, the native windows above it.
  std::size_t next = 0;
  if (x11_) {
    for (HWND x = x11_->GetWindow(0, GW_HWNDFIRST); x != 0; x = x11_->GetWindow(x, GW_HWNDNEXT)) {
      if (const auto stacked = xStacking.find(x); stacked != xStacking.end()) {
        while (next < natives.size() && natives[next].first > stacked->second) top_.push_back(natives[next++].second);
      }
      // A level that runs back on itself (a window met twice) ends here.
      if (topIndex_.count(x) != 0) break;
      topIndex_[x] = top_.size();
      top_.push_back(x);
    }
  }
  while (next < natives.size()) top_.push_back(natives[next++].second);
  for (std::size_t i = 0; i < top_.size(); ++i) topIndex_[top_[i]] = i;
}

HWND KWinHierarchy::GetWindow(HWND window, unsigned command) {
  if (command == GW_HWNDFIRST) return top_.empty() ? 0 : top_.front();
  if (command != GW_HWNDNEXT) return 0;
  if (const auto at = topIndex_.find(window); at != topIndex_.end()) {
    return at->second + 1 < top_.size() ? top_[at->second + 1] : 0;
  }
  if (NativeHandles::IsNative(window) || !x11_) return 0;
  return x11_->GetWindow(window, command);
}

HWND KWinHierarchy::FindWindowExA(HWND parent, HWND childAfter) {
  if (NativeHandles::IsNative(parent) || !x11_) return 0;
  return x11_->FindWindowExA(parent, childAfter);
}

int KWinHierarchy::GetWindowTextA(HWND window, std::string& text, int maxCount) {
  if (const KWinWindow* native = Native(window)) {
    text = maxCount > 0 ? SanitizeUtf8(native->Caption, maxCount - 1) : std::string();
    return Utf8Length(text);
  }
  if (NativeHandles::IsNative(window) || !x11_) {
    text.clear();
    return 0;
  }
  return x11_->GetWindowTextA(window, text, maxCount);
}

bool KWinHierarchy::IsWindowVisible(HWND window) {
  if (const KWinWindow* native = Native(window)) return native->Visible;
  if (NativeHandles::IsNative(window) || !x11_) return false;
  return x11_->IsWindowVisible(window);
}

std::string KWinHierarchy::HandleName(HWND window) {
  if (const KWinWindow* native = Native(window)) return ShortIdentity(native->InternalId);
  return {};
}

const KWinWindow* KWinHierarchy::Native(HWND window) const {
  const auto found = natives_.find(window);
  return found != natives_.end() ? &found->second : nullptr;
}

}  // namespace vitrine::kwin
