// Must not compile: a logic folder reaching the X11 backend.
#include "platform/x11/XcbWindowPictures.h"
