#include "grab/WindowGrab.h"

namespace vitrine {

WindowGrabResult GrabWindowPicture(Desktop& desktop, HWND window) { return desktop.Pictures().GrabClientArea(window); }

}  // namespace vitrine
