#pragma once

#include <memory>

#include "platform/WindowHierarchy.h"
#include "platform/x11/XcbConnection.h"

namespace vitrine {

std::unique_ptr<WindowHierarchy> CaptureWindowHierarchy(XcbConnection& connection, HWND applicationWindow);

}  // namespace vitrine
