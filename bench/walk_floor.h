#pragma once

/* The walk's floor (bench/walk_floor.c): one plain pipelined walk of every
 * window below `root`; the number of windows that answered, and in *texts
 * the number of texts read. */
#include <stddef.h>
#include <xcb/xcb.h>

#ifdef __cplusplus
extern "C" {
#endif
size_t WalkFloor(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netName, xcb_atom_t utf8, size_t* texts);
#ifdef __cplusplus
}
#endif
