#pragma once

// Included first by every header of the X11 backend except X11Desktop.h
// (which has a guard of its own): the rest of the program reaches X only
// through the Desktop interface.
#ifndef VITRINE_X11_BACKEND
#error "platform/x11 internals are for the X11 backend (link vitrine_platform_x11_internals to test them)"
#endif
