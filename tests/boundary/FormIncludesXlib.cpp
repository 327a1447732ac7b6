// Must not compile: a window class speaking Xlib.
#include <X11/Xlib.h>
