// Forced into every translation unit of the targets that must not speak to
// the window system themselves (see vitrine_no_window_system): every XCB
// header declares xcb_connect (through xcb/xcb.h) and Xlib's declares
// XOpenDisplay, and here each of those names stands for an error that says
// which rule the include broke. Only the X11 backend in platform/x11 and the
// tests and benchmarks that drive a real X server may speak X.
// clang-format off
#define VITRINE_REFUSED_WINDOW_SYSTEM(name) _Pragma("GCC error \"only platform/x11 speaks to the X server (XCB, Xlib): the rest of the program reaches it through platform/desktop/Desktop.h\"") name
// clang-format on
#define xcb_connect VITRINE_REFUSED_WINDOW_SYSTEM(xcb_connect)
#define XOpenDisplay VITRINE_REFUSED_WINDOW_SYSTEM(XOpenDisplay)
