#include "platform/x11/XcbDrawingWatch.h"

#include <poll.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <utility>

#include "platform/x11/XcbReply.h"

namespace vitrine {

namespace {

// Beyond this many pieces a window's hidden parts are taken as the whole
// window: the wait then ends on a pause in the drawing more often, never
// later.
constexpr std::size_t kMostPieces = 256;

struct Box {
  int left, top, right, bottom;
};

Box OuterBox(const xcb_get_geometry_reply_t& g) {
  const int border = g.border_width;
  return Box{g.x, g.y, g.x + g.width + 2 * border, g.y + g.height + 2 * border};
}

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

PixelArea Meet(PixelArea a, PixelArea b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return PixelArea{};
  return PixelArea{left, top, right - left, bottom - top};
}

// The hidden parts of `self` (outer box in root pixels) on a screen of
// `width` x `height` under the boxes `above`.
std::vector<PixelArea> Hidden(const Box& self, int width, int height, const std::vector<Box>& above) {
  const PixelArea whole{0, 0, self.right - self.left, self.bottom - self.top};
  std::vector<PixelArea> parts = Subtract({whole}, {PixelArea{-self.left, -self.top, width, height}});
  for (const Box& other : above) {
    if (!Overlap(self, other)) continue;
    parts.push_back(Meet(whole, PixelArea{other.left - self.left, other.top - self.top, other.right - other.left,
                                          other.bottom - other.top}));
    if (parts.size() > kMostPieces) return {whole};
  }
  return parts;
}

const xcb_screen_t* ScreenWithRoot(xcb_connection_t* c, xcb_window_t root) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    if (it.data->root == root) return it.data;
  }
  return nullptr;
}

bool Readable(const xcb_get_window_attributes_reply_t& a) {
  return a.map_state == XCB_MAP_STATE_VIEWABLE && a._class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

}  // namespace

std::vector<PixelArea> Subtract(std::vector<PixelArea> area, const std::vector<PixelArea>& taken) {
  for (const PixelArea& t : taken) {
    if (t.Empty()) continue;
    std::vector<PixelArea> left;
    left.reserve(area.size());
    for (const PixelArea& a : area) {
      const PixelArea common = Meet(a, t);
      if (common.Empty()) {
        left.push_back(a);
        continue;
      }
      // Above, below, then left and right of the common part.
      const PixelArea pieces[] = {
          {a.x, a.y, a.width, common.y - a.y},
          {a.x, common.y + common.height, a.width, a.y + a.height - common.y - common.height},
          {a.x, common.y, common.x - a.x, common.height},
          {common.x + common.width, common.y, a.x + a.width - common.x - common.width, common.height},
      };
      for (const PixelArea& piece : pieces) {
        if (!piece.Empty()) left.push_back(piece);
      }
    }
    area = std::move(left);
  }
  return area;
}

std::vector<PixelArea> Within(const std::vector<PixelArea>& area, PixelArea box) {
  std::vector<PixelArea> inside;
  for (const PixelArea& a : area) {
    const PixelArea common = Meet(a, box);
    if (!common.Empty()) inside.push_back(common);
  }
  return inside;
}

std::optional<HiddenParts> ReadHiddenParts(XcbConnection& connection, HWND outermost) {
  xcb_connection_t* c = connection.get();
  const auto geometry = xcb::Fetch(c, xcb_get_geometry(c, outermost), xcb_get_geometry_reply);
  if (!geometry) return std::nullopt;
  const auto tree = xcb::Fetch(c, xcb_query_tree(c, geometry->root), xcb_query_tree_reply);
  const xcb_screen_t* screen = ScreenWithRoot(c, geometry->root);
  if (!tree || screen == nullptr) return std::nullopt;
  // Children come bottom first: those after the window lie above it.
  const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
  const int count = xcb_query_tree_children_length(tree.reply.get());
  int at = 0;
  while (at < count && children[at] != outermost) ++at;
  if (at == count) return std::nullopt;
  std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_get_window_attributes_cookie_t>> cookies;
  for (int i = at + 1; i < count; ++i) {
    cookies.emplace_back(xcb_get_geometry(c, children[i]), xcb_get_window_attributes(c, children[i]));
  }
  std::vector<Box> above;
  for (const auto& [geometryCookie, attributesCookie] : cookies) {
    const auto g = xcb::Fetch(c, geometryCookie, xcb_get_geometry_reply);
    const auto a = xcb::Fetch(c, attributesCookie, xcb_get_window_attributes_reply);
    if (g && a && Readable(*a.reply)) above.push_back(OuterBox(*g.reply));
  }
  return HiddenParts{outermost, geometry->border_width,
                     Hidden(OuterBox(*geometry.reply), screen->width_in_pixels, screen->height_in_pixels, above)};
}

std::vector<HiddenParts> ReadHiddenChildren(XcbConnection& connection, std::uint32_t root) {
  xcb_connection_t* c = connection.get();
  std::vector<HiddenParts> result;
  const auto tree = xcb::Fetch(c, xcb_query_tree(c, root), xcb_query_tree_reply);
  const xcb_screen_t* screen = ScreenWithRoot(c, root);
  if (!tree || screen == nullptr) return result;
  const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
  const int count = xcb_query_tree_children_length(tree.reply.get());
  struct Asked {
    xcb_get_geometry_cookie_t geometry;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_void_cookie_t named;  // succeeds only where the window is kept off the screen already
    xcb_pixmap_t pixmap;
  };
  std::vector<Asked> asked;
  asked.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    asked.push_back(Asked{xcb_get_geometry(c, children[i]), xcb_get_window_attributes(c, children[i]),
                          xcb_composite_name_window_pixmap_checked(c, children[i], pixmap), pixmap});
  }
  struct Child {
    std::uint32_t window;
    Box box;
    int border;
    bool watched;  // shown and not kept off the screen by anyone yet
  };
  std::vector<Child> shown;  // bottom first
  for (int i = 0; i < count; ++i) {
    const Asked& a = asked[static_cast<std::size_t>(i)];
    const auto g = xcb::Fetch(c, a.geometry, xcb_get_geometry_reply);
    const auto attributes = xcb::Fetch(c, a.attributes, xcb_get_window_attributes_reply);
    const bool redirected = xcb::Check(c, a.named);
    if (redirected) xcb_free_pixmap(c, a.pixmap);
    if (g && attributes && Readable(*attributes.reply)) {
      shown.push_back(Child{children[i], OuterBox(*g.reply), g->border_width, !redirected});
    }
  }
  std::vector<Box> above;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i].watched) continue;
    above.clear();
    for (std::size_t j = i + 1; j < shown.size(); ++j) above.push_back(shown[j].box);
    std::vector<PixelArea> parts = Hidden(shown[i].box, screen->width_in_pixels, screen->height_in_pixels, above);
    if (!parts.empty()) result.push_back(HiddenParts{shown[i].window, shown[i].border, std::move(parts)});
  }
  return result;
}

bool DrawingCanBeWatched(XcbConnection& connection) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (damage == nullptr || damage->present == 0 || fixes == nullptr || fixes->present == 0) return false;
  // Both must be told the version the client speaks before anything else.
  const auto damageVersion = xcb_damage_query_version(c, 1, 1);
  const auto fixesVersion = xcb_xfixes_query_version(c, 2, 0);
  const bool damageOk = static_cast<bool>(xcb::Fetch(c, damageVersion, xcb_damage_query_version_reply));
  const auto fixes2 = xcb::Fetch(c, fixesVersion, xcb_xfixes_query_version_reply);
  return damageOk && fixes2 && fixes2->major_version >= 2;
}

DrawingWatch::DrawingWatch(XcbConnection& connection, const HiddenParts& hidden)
    : connection_(connection), window_(hidden.window), border_(hidden.border), hidden_(hidden.parts) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (ext == nullptr || ext->present == 0 || hidden.window == 0) return;
  firstEvent_ = ext->first_event;
  damage_ = xcb_generate_id(c);
  region_ = xcb_generate_id(c);
  // Not waited for: a window that is gone by now makes the first take fail,
  // and the wait ends there.
  xcb_damage_create(c, damage_, hidden.window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  xcb_xfixes_create_region(c, region_, 0, nullptr);
}

DrawingWatch::~DrawingWatch() {
  if (damage_ == 0) return;
  xcb_connection_t* c = connection_.get();
  // The damage goes with its window, so a destroy may well fail.
  xcb_discard_reply(c, xcb_damage_destroy_checked(c, damage_).sequence);
  xcb_discard_reply(c, xcb_xfixes_destroy_region_checked(c, region_).sequence);
  xcb_flush(c);
}

void DrawingWatch::Forget() {
  if (damage_ == 0) return;
  xcb_connection_t* c = connection_.get();
  xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
  xcb_flush(c);
}

std::vector<PixelArea> DrawingWatch::Take() {
  xcb_connection_t* c = connection_.get();
  xcb_damage_subtract(c, damage_, XCB_NONE, region_);
  const auto fetched = xcb::Fetch(c, xcb_xfixes_fetch_region(c, region_), xcb_xfixes_fetch_region_reply);
  std::vector<PixelArea> drawn;
  if (!fetched) return drawn;
  const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(fetched.reply.get());
  const int count = xcb_xfixes_fetch_region_rectangles_length(fetched.reply.get());
  for (int i = 0; i < count; ++i) {
    drawn.push_back(PixelArea{rects[i].x + border_, rects[i].y + border_, rects[i].width, rects[i].height});
  }
  return drawn;
}

bool DrawingWatch::AwaitNotice(Clock::time_point until) {
  xcb_connection_t* c = connection_.get();
  for (;;) {
    while (const xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      if ((event->response_type & 0x7F) != firstEvent_ + XCB_DAMAGE_NOTIFY) continue;
      if (reinterpret_cast<const xcb_damage_notify_event_t*>(event.get())->damage == damage_) return true;
    }
    const auto now = Clock::now();
    if (now >= until || xcb_connection_has_error(c) != 0) return false;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    poll(&fd, 1, static_cast<int>(left) + 1);
  }
}

std::vector<std::vector<PixelArea>> DrawingWatch::ByDrawer(const std::vector<PixelArea>& area) {
  xcb_connection_t* c = connection_.get();
  std::vector<std::vector<PixelArea>> groups;
  std::vector<PixelArea> boxes;
  const auto tree = xcb::Fetch(c, xcb_query_tree(c, window_), xcb_query_tree_reply);
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
    const int count = xcb_query_tree_children_length(tree.reply.get());
    std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_get_window_attributes_cookie_t>> cookies;
    for (int i = 0; i < count; ++i) {
      cookies.emplace_back(xcb_get_geometry(c, children[i]), xcb_get_window_attributes(c, children[i]));
    }
    for (const auto& [geometryCookie, attributesCookie] : cookies) {
      const auto g = xcb::Fetch(c, geometryCookie, xcb_get_geometry_reply);
      const auto a = xcb::Fetch(c, attributesCookie, xcb_get_window_attributes_reply);
      if (!g || !a || !Readable(*a.reply)) continue;
      const PixelArea box{g->x + border_, g->y + border_, g->width + 2 * g->border_width,
                          g->height + 2 * g->border_width};
      std::vector<PixelArea> part = Within(area, box);
      if (!part.empty()) groups.push_back(std::move(part));
      boxes.push_back(box);
    }
  }
  std::vector<PixelArea> rest = Subtract(area, boxes);
  if (!rest.empty()) groups.push_back(std::move(rest));
  return groups;
}

bool DrawingWatch::WaitForDrawing(std::vector<PixelArea> area, Clock::duration quiet, Clock::time_point end) {
  if (damage_ == 0 || area.empty()) return true;
  // A frame's children are drawn by different programs, one perhaps long
  // after the other: the window manager its decorations at once (or not at
  // all, where their background is their picture), a busy client its inside
  // later. A pause counts once the largest part, the client's, has begun.
  std::vector<std::vector<PixelArea>> parts = ByDrawer(area);
  const auto size = [](const std::vector<PixelArea>& part) {
    long long pixels = 0;
    for (const PixelArea& p : part) pixels += static_cast<long long>(p.width) * p.height;
    return pixels;
  };
  std::stable_sort(parts.begin(), parts.end(), [&](const auto& a, const auto& b) { return size(a) > size(b); });
  bool begun = false;  // in the largest part
  Clock::time_point lastDrawn{};
  for (;;) {
    const std::vector<PixelArea> drawn = Take();
    bool done = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::vector<PixelArea>& left = parts[i];
      if (left.empty()) continue;
      bool touched = false;
      for (const PixelArea& d : drawn) touched = touched || !Within(left, d).empty();
      if (touched) {
        if (i == 0) begun = true;
        lastDrawn = Clock::now();
        left = Subtract(std::move(left), drawn);
      }
      done = done && left.empty();
    }
    if (done) return true;
    begun = begun || parts[0].empty();
    const auto until = begun ? std::min(lastDrawn + quiet, end) : end;
    if (Clock::now() >= until) return begun;
    if (!AwaitNotice(until) && xcb_connection_has_error(connection_.get()) != 0) return begun;
  }
}

void DrawingWatch::WaitUntilQuiet(Clock::duration quiet, Clock::time_point end) {
  if (damage_ == 0) return;
  Take();
  auto quietUntil = Clock::now() + quiet;
  for (;;) {
    const auto until = std::min(quietUntil, end);
    if (!AwaitNotice(until)) return;
    Take();
    quietUntil = Clock::now() + quiet;
  }
}

}  // namespace vitrine
