/* list_floor: the floor of `vitrine --list` as a whole process. A plain C
 * program on plain libxcb that walks the desktop of DISPLAY with the
 * requests the program's walk makes: the atoms interned together; the root
 * asked for its children, map state and property list with the window
 * manager's check window and client list; each root child and each listed
 * client asked the same at the next level, with the check window asked
 * again; each client's parents climbed to the root child that frames it,
 * which is then not walked; below, level by level, each window asked for
 * its children, its map state (below a viewable parent) and its property
 * list, every request of a level out before the first reply is read, and
 * the texts of windows with a name property asked with the next level.
 * Then it writes, depth first, one line per shown window with a text,
 * indented two spaces a level, as `vitrine --list` does, and on standard
 * error "listed N" for the benchmark's check. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

enum { kNone = -1, kTextLongs = 256, kMaxFrameDepth = 8 };

typedef struct {
  xcb_window_t window;
  int parent, firstChild, lastChild, next;
  int viewable, client, frame;
  char* text;
  int textLength;
} Node;

typedef struct {
  int node;
  int askAttributes;
  xcb_query_tree_cookie_t tree;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_list_properties_cookie_t properties;
} Visit;

typedef struct {
  int node;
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

typedef struct {
  xcb_window_t window;
  size_t index;
} Sorted;

static int CompareSorted(const void* a, const void* b) {
  const xcb_window_t x = ((const Sorted*)a)->window, y = ((const Sorted*)b)->window;
  return x < y ? -1 : x > y;
}

static Array nodes = {NULL, 0, 0, sizeof(Node)};
static xcb_atom_t netName, utf8, wmState, check, clientList;

static Node* At(int i) { return (Node*)nodes.items + i; }

static int AddNode(xcb_window_t window, int parent) {
  Node* n = Push(&nodes);
  const int i = (int)nodes.count - 1;
  memset(n, 0, sizeof *n);
  n->window = window;
  n->parent = parent;
  n->firstChild = n->lastChild = n->next = kNone;
  if (parent != kNone) {
    if (At(parent)->lastChild == kNone) {
      At(parent)->firstChild = i;
    } else {
      At(At(parent)->lastChild)->next = i;
    }
    At(parent)->lastChild = i;
  }
  return i;
}

static void Ask(xcb_connection_t* c, Visit* v, xcb_window_t w) {
  v->tree = xcb_query_tree(c, w);
  if (v->askAttributes) v->attributes = xcb_get_window_attributes(c, w);
  v->properties = xcb_list_properties(c, w);
}

typedef struct {
  xcb_query_tree_reply_t* tree;
  xcb_get_window_attributes_reply_t* attributes;
  xcb_list_properties_reply_t* properties;
} Answers;

static Answers Collect(xcb_connection_t* c, const Visit* v) {
  Answers a;
  a.tree = xcb_query_tree_reply(c, v->tree, NULL);
  a.attributes = v->askAttributes ? xcb_get_window_attributes_reply(c, v->attributes, NULL) : NULL;
  a.properties = xcb_list_properties_reply(c, v->properties, NULL);
  return a;
}

static void Forget(Answers* a) {
  free(a->tree);
  free(a->attributes);
  free(a->properties);
}

/* Map state, client mark and the name visit for node i; 0 when it vanished. */
static int Absorb(int i, const Visit* v, const Answers* a, Array* names) {
  if (a->tree == NULL || a->properties == NULL || (v->askAttributes && a->attributes == NULL)) return 0;
  At(i)->viewable = a->attributes != NULL && a->attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  NameVisit name = {i, 0, 0, {0}, {0}};
  const xcb_atom_t* atoms = xcb_list_properties_atoms(a->properties);
  for (int k = 0; k < xcb_list_properties_atoms_length(a->properties); ++k) {
    if (atoms[k] == XCB_ATOM_WM_NAME) name.askWm = 1;
    if (atoms[k] == netName) name.askNet = 1;
    if (atoms[k] == wmState) At(i)->client = 1;
  }
  if (name.askNet || name.askWm) *(NameVisit*)Push(names) = name;
  return 1;
}

/* The children of node i, topmost first, as visits of the next level. */
static void AdoptChildren(int i, const Answers* a, Array* next) {
  const xcb_window_t* children = xcb_query_tree_children(a->tree);
  for (int k = xcb_query_tree_children_length(a->tree) - 1; k >= 0; --k) {
    Visit* v = Push(next);
    v->node = AddNode(children[k], i);
    v->askAttributes = At(i)->viewable;
  }
}

static xcb_window_t OneWindow(xcb_get_property_reply_t* r) {
  xcb_window_t w = XCB_WINDOW_NONE;
  if (r != NULL && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) == 4) {
    w = *(xcb_window_t*)xcb_get_property_value(r);
  }
  free(r);
  return w;
}

static void ReadNames(xcb_connection_t* c, Array* names) {
  NameVisit* n = names->items;
  for (size_t i = 0; i < names->count; ++i) {
    xcb_get_property_reply_t* net = n[i].askNet ? xcb_get_property_reply(c, n[i].net, NULL) : NULL;
    xcb_get_property_reply_t* wm = n[i].askWm ? xcb_get_property_reply(c, n[i].wm, NULL) : NULL;
    xcb_get_property_reply_t* text = net != NULL && net->type == utf8 && xcb_get_property_value_length(net) > 0 ? net
                                     : wm != NULL && xcb_get_property_value_length(wm) > 0                      ? wm
                                                                                                                : NULL;
    if (text != NULL && text->format == 8) {
      Node* node = At(n[i].node);
      node->textLength = xcb_get_property_value_length(text);
      node->text = malloc((size_t)node->textLength);
      memcpy(node->text, xcb_get_property_value(text), (size_t)node->textLength);
    }
    free(net);
    free(wm);
  }
}

static void SendNames(xcb_connection_t* c, Array* names) {
  NameVisit* n = names->items;
  for (size_t i = 0; i < names->count; ++i) {
    const xcb_window_t w = At(n[i].node)->window;
    if (n[i].askNet) n[i].net = xcb_get_property(c, 0, w, netName, utf8, 0, kTextLongs);
    if (n[i].askWm) n[i].wm = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kTextLongs);
  }
}

int main(void) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "list_floor: no X server\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;

  const char* atomNames[] = {"_NET_WM_NAME",    "UTF8_STRING", "COMPOUND_TEXT", "WM_STATE", "_NET_SUPPORTING_WM_CHECK",
                             "_NET_CLIENT_LIST"};
  xcb_intern_atom_cookie_t atomCookies[6];
  xcb_atom_t atoms[6];
  for (int i = 0; i < 6; ++i) atomCookies[i] = xcb_intern_atom(c, 0, (uint16_t)strlen(atomNames[i]), atomNames[i]);
  for (int i = 0; i < 6; ++i) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, atomCookies[i], NULL);
    atoms[i] = r ? r->atom : XCB_ATOM_NONE;
    free(r);
  }
  netName = atoms[0], utf8 = atoms[1], wmState = atoms[3], check = atoms[4], clientList = atoms[5];

  Array level = {NULL, 0, 0, sizeof(Visit)}, next = {NULL, 0, 0, sizeof(Visit)};
  Array names = {NULL, 0, 0, sizeof(NameVisit)}, nextNames = {NULL, 0, 0, sizeof(NameVisit)};
  Visit* first = Push(&level);
  first->node = AddNode(root, kNone);
  first->askAttributes = 1;

  /* Depth 0: the root, the check window and the client list. */
  Ask(c, first, root);
  xcb_get_property_cookie_t checkCookie = xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_cookie_t listCookie = xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1u << 20);
  xcb_flush(c);
  Answers rootAnswers = Collect(c, first);
  if (!Absorb(0, first, &rootAnswers, &nextNames)) return 1;
  AdoptChildren(0, &rootAnswers, &next);
  Forget(&rootAnswers);
  const xcb_window_t checkWindow = OneWindow(xcb_get_property_reply(c, checkCookie, NULL));
  xcb_get_property_reply_t* list = xcb_get_property_reply(c, listCookie, NULL);
  const size_t rootChildren = next.count;
  Array clients = {NULL, 0, 0, sizeof(Visit)};
  Array clientWindows = {NULL, 0, 0, sizeof(xcb_window_t)};
  if (checkWindow != XCB_WINDOW_NONE && list != NULL && list->type == XCB_ATOM_WINDOW && list->format == 32) {
    const xcb_window_t* entries = xcb_get_property_value(list);
    const int count = xcb_get_property_value_length(list) / 4;
    /* Each client once, and none that is a root child already. */
    Sorted* seen = malloc(sizeof(Sorted) * (rootChildren + (size_t)count + 1));
    size_t seenCount = 0;
    for (size_t j = 1; j < nodes.count; ++j) seen[seenCount++] = (Sorted){At((int)j)->window, 0};
    qsort(seen, seenCount, sizeof(Sorted), CompareSorted);
    const size_t sortedCount = seenCount;
    for (int k = 0; k < count && clientWindows.count < rootChildren; ++k) {
      const Sorted key = {entries[k], 0};
      int known = entries[k] == XCB_WINDOW_NONE || bsearch(&key, seen, sortedCount, sizeof(Sorted), CompareSorted);
      for (size_t j = sortedCount; j < seenCount && !known; ++j) known = seen[j].window == entries[k];
      if (!known) {
        *(xcb_window_t*)Push(&clientWindows) = entries[k];
        seen[seenCount++] = key;
      }
    }
    free(seen);
  }
  free(list);

  /* Depth 1: the root's children, the clients, the check window again. */
  level.count = 0;
  Array swap = level;
  level = next;
  next = swap;
  swap = names;
  names = nextNames;
  nextNames = swap;
  nextNames.count = 0;
  Visit* v = level.items;
  for (size_t i = 0; i < level.count; ++i) Ask(c, &v[i], At(v[i].node)->window);
  SendNames(c, &names);
  xcb_get_property_cookie_t checkAgain = xcb_get_property(c, 0, checkWindow, check, XCB_ATOM_WINDOW, 0, 1);
  for (size_t k = 0; k < clientWindows.count; ++k) {
    Visit* cv = Push(&clients);
    cv->node = kNone;
    cv->askAttributes = 1;
    Ask(c, cv, ((xcb_window_t*)clientWindows.items)[k]);
  }
  xcb_flush(c);
  Answers* top = calloc(level.count + 1, sizeof(Answers));
  int* nameOf = malloc(sizeof(int) * (level.count + 1));
  for (size_t i = 0; i < level.count; ++i) {
    top[i] = Collect(c, &v[i]);
    const size_t before = nextNames.count;
    nameOf[i] = kNone;
    if (!Absorb(v[i].node, &v[i], &top[i], &nextNames)) {
      Forget(&top[i]);
    } else if (nextNames.count > before) {
      nameOf[i] = (int)before;
    }
  }
  /* The root's children by window, for the climbs. */
  Sorted* byWindow = malloc(sizeof(Sorted) * (level.count + 1));
  for (size_t i = 0; i < level.count; ++i) byWindow[i] = (Sorted){At(v[i].node)->window, i};
  qsort(byWindow, level.count, sizeof(Sorted), CompareSorted);
  Answers* clientAnswers = calloc(clients.count + 1, sizeof(Answers));
  Visit* cvs = clients.items;
  for (size_t k = 0; k < clients.count; ++k) clientAnswers[k] = Collect(c, &cvs[k]);
  const int managerLives = OneWindow(xcb_get_property_reply(c, checkAgain, NULL)) == checkWindow;
  ReadNames(c, &names);

  /* Each client climbs to its root child: the frame. */
  int* frameClient = malloc(sizeof(int) * (level.count + 1));
  for (size_t i = 0; i < level.count; ++i) frameClient[i] = kNone;
  xcb_window_t* at = malloc(sizeof(xcb_window_t) * (clients.count + 1));
  int* climbing = malloc(sizeof(int) * (clients.count + 1));
  xcb_query_tree_cookie_t* cookies = malloc(sizeof(xcb_query_tree_cookie_t) * (clients.count + 1));
  size_t climbs = 0;
  for (size_t k = 0; managerLives && k < clients.count; ++k) {
    const Answers* a = &clientAnswers[k];
    if (a->tree == NULL || a->attributes == NULL || a->properties == NULL) continue;
    int client = 0;
    const xcb_atom_t* props = xcb_list_properties_atoms(a->properties);
    for (int p = 0; p < xcb_list_properties_atoms_length(a->properties); ++p) client |= props[p] == wmState;
    if (client) {
      climbing[climbs] = (int)k;
      at[climbs++] = a->tree->parent;
    }
  }
  for (int step = 0; climbs > 0; ++step) {
    size_t higher = 0;
    for (size_t k = 0; k < climbs; ++k) {
      if (at[k] == root) continue;
      const Sorted key = {at[k], 0};
      const Sorted* found = bsearch(&key, byWindow, level.count, sizeof(Sorted), CompareSorted);
      if (found != NULL) {
        frameClient[found->index] = frameClient[found->index] == kNone ? climbing[k] : -2;
        continue;
      }
      if (at[k] == XCB_WINDOW_NONE || step + 1 >= kMaxFrameDepth) continue;
      cookies[higher] = xcb_query_tree(c, at[k]);
      climbing[higher] = climbing[k];
      at[higher++] = at[k];
    }
    climbs = 0;
    for (size_t k = 0; k < higher; ++k) {
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, cookies[k], NULL);
      if (tree != NULL) {
        climbing[climbs] = climbing[k];
        at[climbs++] = tree->parent;
      }
      free(tree);
    }
  }

  /* A frame's client takes its place; the frame's text is not asked. */
  next.count = 0;
  for (size_t i = 0; i < level.count; ++i) {
    if (top[i].tree == NULL) continue;
    const int k = frameClient[i];
    if (k < 0 || At(v[i].node)->client) {
      AdoptChildren(v[i].node, &top[i], &next);
    } else {
      Node* frame = At(v[i].node);
      frame->frame = 1;
      if (nameOf[i] != kNone) ((NameVisit*)nextNames.items)[nameOf[i]].node = kNone;
      frame->window = ((xcb_window_t*)clientWindows.items)[k];
      if (Absorb(v[i].node, &cvs[k], &clientAnswers[k], &nextNames)) AdoptChildren(v[i].node, &clientAnswers[k], &next);
    }
    Forget(&top[i]);
  }
  for (size_t k = 0; k < clients.count; ++k) Forget(&clientAnswers[k]);
  size_t kept = 0;
  for (size_t k = 0; k < nextNames.count; ++k) {
    const NameVisit name = ((NameVisit*)nextNames.items)[k];
    if (name.node != kNone) ((NameVisit*)nextNames.items)[kept++] = name;
  }
  nextNames.count = kept;

  /* The levels below, as the walk floor does them. */
  swap = level;
  level = next;
  next = swap;
  swap = names;
  names = nextNames;
  nextNames = swap;
  while (level.count > 0 || names.count > 0) {
    v = level.items;
    for (size_t i = 0; i < level.count; ++i) Ask(c, &v[i], At(v[i].node)->window);
    SendNames(c, &names);
    xcb_flush(c);
    next.count = 0;
    nextNames.count = 0;
    for (size_t i = 0; i < level.count; ++i) {
      Answers a = Collect(c, &v[i]);
      if (Absorb(v[i].node, &v[i], &a, &nextNames)) AdoptChildren(v[i].node, &a, &next);
      Forget(&a);
    }
    ReadNames(c, &names);
    swap = level;
    level = next;
    next = swap;
    swap = names;
    names = nextNames;
    nextNames = swap;
  }

  /* Depth first, one line per shown window with a text. */
  size_t size = 0, capacity = 1 << 16, listed = 0;
  char* out = malloc(capacity);
  int node = At(0)->firstChild, depth = 0;
  while (node != kNone) {
    const Node* n = At(node);
    if (n->viewable && n->textLength > 0) {
      while (size + (size_t)depth * 2 + (size_t)n->textLength + 1 > capacity) out = realloc(out, capacity *= 2);
      memset(out + size, ' ', (size_t)depth * 2);
      size += (size_t)depth * 2;
      memcpy(out + size, n->text, (size_t)n->textLength);
      size += (size_t)n->textLength;
      out[size++] = '\n';
      ++listed;
    }
    if (n->firstChild != kNone) {
      node = n->firstChild;
      ++depth;
      continue;
    }
    while (node != kNone && At(node)->next == kNone) {
      node = At(node)->parent;
      --depth;
    }
    if (node != kNone) node = At(node)->next;
  }
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(STDOUT_FILENO, out + done, size - done);
    if (n <= 0) return 1;
    done += (size_t)n;
  }
  fprintf(stderr, "listed %zu\n", listed);
  xcb_disconnect(c);
  return 0;
}
