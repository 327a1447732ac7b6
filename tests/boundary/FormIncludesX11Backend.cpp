// Must not compile: a window class reaching the X11 backend behind the
// desktop interface.
#include "platform/x11/XcbConnection.h"
