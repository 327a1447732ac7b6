// Must not compile: a logic folder speaking XCB.
#include <xcb/composite.h>
