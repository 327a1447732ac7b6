/* walk_floor RUNS: the floor of the window walk on DISPLAY. A plain
 * pipelined walk of every window below the root, level by level as the
 * program's walk goes: each window of a level asked for its children, its
 * map state (below a viewable parent) and its property list, all requests
 * of a level out before the first reply is read; the texts of the windows
 * that have a name property asked with the next level. Nothing is kept but
 * a count. Walks RUNS times (the first warms up) and prints
 *   windows N texts T ms MS
 * with the median time of the walks after the first. Built into
 * inventory_bench as well (WALK_FLOOR_NO_MAIN), which calls WalkFloor()
 * run for run beside the program's walk, in the same process, so that
 * both meet the same placement on the CPUs. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

#include "bench/walk_floor.h"

typedef struct {
  xcb_window_t window;
  int askAttributes;
  xcb_query_tree_cookie_t tree;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_list_properties_cookie_t properties;
} Visit;

typedef struct {
  xcb_window_t window;
  int askNet, askWm;
  xcb_get_property_cookie_t net, wm;
} NameVisit;

typedef struct {
  void* items;
  size_t count, capacity, size;
} Array;

static void* Push(Array* a) {
  if (a->count == a->capacity) {
    a->capacity = a->capacity ? a->capacity * 2 : 1024;
    a->items = realloc(a->items, a->capacity * a->size);
    if (a->items == NULL) abort();
  }
  return (char*)a->items + a->size * a->count++;
}

#ifndef WALK_FLOOR_NO_MAIN
static xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return atom;
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}
#endif

size_t WalkFloor(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netName, xcb_atom_t utf8, size_t* texts) {
  Array level = {NULL, 0, 0, sizeof(Visit)}, next = {NULL, 0, 0, sizeof(Visit)};
  Array names = {NULL, 0, 0, sizeof(NameVisit)}, nextNames = {NULL, 0, 0, sizeof(NameVisit)};
  size_t windows = 0;
  *texts = 0;
  Visit* first = Push(&level);
  first->window = root;
  first->askAttributes = 1;
  while (level.count > 0 || names.count > 0) {
    Visit* v = level.items;
    NameVisit* n = names.items;
    for (size_t i = 0; i < level.count; ++i) {
      v[i].tree = xcb_query_tree(c, v[i].window);
      if (v[i].askAttributes) v[i].attributes = xcb_get_window_attributes(c, v[i].window);
      v[i].properties = xcb_list_properties(c, v[i].window);
    }
    for (size_t i = 0; i < names.count; ++i) {
      if (n[i].askNet) n[i].net = xcb_get_property(c, 0, n[i].window, netName, utf8, 0, 256);
      if (n[i].askWm)
        n[i].wm = xcb_get_property(c, 0, n[i].window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    }
    next.count = 0;
    nextNames.count = 0;
    for (size_t i = 0; i < level.count; ++i) {
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, v[i].tree, NULL);
      xcb_get_window_attributes_reply_t* attributes =
          v[i].askAttributes ? xcb_get_window_attributes_reply(c, v[i].attributes, NULL) : NULL;
      xcb_list_properties_reply_t* properties = xcb_list_properties_reply(c, v[i].properties, NULL);
      if (tree != NULL && properties != NULL) {
        ++windows;
        const int viewable = attributes != NULL && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const xcb_atom_t* atoms = xcb_list_properties_atoms(properties);
        NameVisit name = {v[i].window, 0, 0, {0}, {0}};
        for (int k = 0; k < xcb_list_properties_atoms_length(properties); ++k) {
          if (atoms[k] == XCB_ATOM_WM_NAME) name.askWm = 1;
          if (atoms[k] == netName) name.askNet = 1;
        }
        if (name.askNet || name.askWm) *(NameVisit*)Push(&nextNames) = name;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int k = xcb_query_tree_children_length(tree) - 1; k >= 0; --k) {
          Visit* child = Push(&next);
          child->window = children[k];
          child->askAttributes = viewable;
        }
      }
      free(tree);
      free(attributes);
      free(properties);
    }
    for (size_t i = 0; i < names.count; ++i) {
      if (n[i].askNet) free(xcb_get_property_reply(c, n[i].net, NULL));
      if (n[i].askWm) free(xcb_get_property_reply(c, n[i].wm, NULL));
      ++*texts;
    }
    Array swap = level;
    level = next;
    next = swap;
    swap = names;
    names = nextNames;
    nextNames = swap;
  }
  free(level.items);
  free(next.items);
  free(names.items);
  free(nextNames.items);
  return windows;
}

#ifndef WALK_FLOOR_NO_MAIN
static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  const int runs = argc == 2 ? atoi(argv[1]) : 0;
  if (runs < 2) {
    fprintf(stderr, "usage: walk_floor RUNS (at least 2)\n");
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "walk_floor: no X server\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_atom_t netName = Intern(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Intern(c, "UTF8_STRING");
  double* ms = malloc(sizeof(double) * (size_t)runs);
  size_t windows = 0, texts = 0;
  for (int r = 0; r < runs; ++r) {
    const double start = Now();
    windows = WalkFloor(c, it.data->root, netName, utf8, &texts);
    ms[r] = Now() - start;
  }
  qsort(ms + 1, (size_t)(runs - 1), sizeof(double), Compare);
  printf("windows %zu texts %zu ms %.3f\n", windows, texts, ms[1 + (runs - 1) / 2]);
  free(ms);
  xcb_disconnect(c);
  return 0;
}
#endif
