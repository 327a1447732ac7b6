// Must not compile: a window class opening a desktop of its own instead of
// the one it is handed.
#include "platform/x11/X11Desktop.h"
