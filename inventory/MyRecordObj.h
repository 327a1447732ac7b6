#pragma once

#include <string>

#include "platform/base/WindowHandle.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

// What a tree node stands for. Owned by its node; set once when the node is
// made.
class MyRecordObj final : public TObject {
 public:
  HWND Handle = 0;
  std::string Title;  // the window's text when the node was made, UTF-8
};

}  // namespace vitrine
