#include "inventory/WindowParents.h"

#include <vector>

namespace vitrine {

std::unordered_map<HWND, HWND> WindowParents(WindowHierarchy& windows, HWND applicationWindow) {
  std::unordered_map<HWND, HWND> parents;
  // The windows whose children are still to be read.
  std::vector<HWND> pending;
  for (HWND top = windows.GetWindow(applicationWindow, GW_HWNDFIRST); top != 0;
       top = windows.GetWindow(top, GW_HWNDNEXT)) {
    // A window met twice (a hierarchy that changed under the walk) keeps
    // its first place and is not walked again.
    if (parents.try_emplace(top, 0).second) pending.push_back(top);
  }
  while (!pending.empty()) {
    const HWND parent = pending.back();
    pending.pop_back();
    for (HWND child = windows.FindWindowExA(parent, 0); child != 0; child = windows.GetWindow(child, GW_HWNDNEXT)) {
      if (parents.try_emplace(child, parent).second) pending.push_back(child);
    }
  }
  return parents;
}

}  // namespace vitrine
