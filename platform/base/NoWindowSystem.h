// Forced into every translation unit of the targets that must not speak to
// the window system themselves (see vitrine_no_window_system): any XCB or
// Xlib header declares one of these names, so including one fails to
// compile. Only the X11 backend in platform/x11 and the tests and
// benchmarks that drive a real X server may.
#pragma GCC poison xcb_connect xcb_generate_id XOpenDisplay
