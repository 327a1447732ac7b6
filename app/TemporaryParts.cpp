// Temporary: replaced when the live desktop and version readers arrive.
#include <unistd.h>

#include "app/FileVersion.h"
#include "platform/ExecutablePath.h"
#include "platform/FakeDesktop.h"
#include "platform/x11/XcbWindowHierarchy.h"

namespace vitrine {

std::unique_ptr<WindowHierarchy> CaptureWindowHierarchy(XcbConnection&, HWND) {
  return std::make_unique<FakeDesktop>();
}

std::string ReadFileVersion(const std::string&) { return "1.0.0.1"; }

std::string OwnExecutablePath() {
  char buffer[4096];
  const auto length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace vitrine
