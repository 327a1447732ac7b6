// Must not compile: a logic folder opening a desktop of its own.
#include "platform/x11/X11Desktop.h"
