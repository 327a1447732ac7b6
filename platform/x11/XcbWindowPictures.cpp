#include "platform/x11/XcbWindowPictures.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/base/Exceptions.h"
#include "platform/desktop/StretchNearest.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"

namespace vitrine {

namespace {

// Rows are fetched in bands of about this many bytes: small enough that
// converting starts soon and a band is still in the cache when it is
// converted, large enough that the requests cost little.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
// The shared segment is kept between grabs up to this size (a 4K screen
// needs 33 MB).
constexpr std::size_t kKeptSegmentBytes = std::size_t{64} << 20;
// WM_STATE values (ICCCM 4.1.3.1).
constexpr std::uint32_t kIconicState = 3;
// Below a top-level window that carries no WM_STATE (a window manager's
// frame) the client that does is looked for this many levels down.
constexpr int kFrameSearchDepth = 2;

// Frees a pixmap named for one read.
class PixmapGuard {
 public:
  PixmapGuard(xcb_connection_t* c, xcb_pixmap_t pixmap) : c_(c), pixmap_(pixmap) {}
  PixmapGuard(const PixmapGuard&) = delete;
  PixmapGuard& operator=(const PixmapGuard&) = delete;
  ~PixmapGuard() { xcb::Check(c_, xcb_free_pixmap_checked(c_, pixmap_)); }

 private:
  xcb_connection_t* c_;
  xcb_pixmap_t pixmap_;
};

const xcb_screen_t* ScreenWithRoot(xcb_connection_t* c, xcb_window_t root) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem > 0; xcb_screen_next(&it)) {
    if (it.data->root == root) return it.data;
  }
  return nullptr;
}

}  // namespace

// What one read needs to know of a window, read together.
struct XcbWindowPictures::Facts {
  int width = 0;  // inside size, border excluded
  int height = 0;
  int depth = 0;
  std::uint32_t visual = 0;
  bool readable = false;       // viewable and InputOutput
  Area screenInWindow;         // the screen in the window's coordinates
  std::uint32_t topLevel = 0;  // the root's child that holds the window; 0 for a root
  int xInTopPixmap = 0;        // the window's origin in the top-level's pixmap,
  int yInTopPixmap = 0;        // which includes the top-level's border
  int topPixmapWidth = 0;
  int topPixmapHeight = 0;
  int topDepth = 0;
  std::uint32_t topVisual = 0;
};

XcbWindowPictures::XcbWindowPictures(XcbConnection& connection, Options options)
    : connection_(connection), c_(connection.get()) {
  const std::size_t maxRequestBytes = std::size_t{xcb_get_maximum_request_length(c_)} * 4;
  bandBytes_ = std::min(kBandBytes, maxRequestBytes);

  if (options.composite) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_composite_id);
    if (ext != nullptr && ext->present != 0) {
      auto version = xcb::Fetch(c_, xcb_composite_query_version(c_, 0, 4), xcb_composite_query_version_reply);
      // NameWindowPixmap came with version 0.2.
      if (version && (version->major_version > 0 || version->minor_version >= 2)) {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem > 0; xcb_screen_next(&it)) {
          const xcb_window_t root = it.data->root;
          if (xcb::Check(c_, xcb_composite_redirect_subwindows_checked(c_, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
            redirectedRoots_.push_back(root);
          }
        }
      }
    }
  }
  if (options.sharedMemory) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
    if (ext != nullptr && ext->present != 0) {
      sharedMemory_ = static_cast<bool>(xcb::Fetch(c_, xcb_shm_query_version(c_), xcb_shm_query_version_reply));
    }
  }
}

XcbWindowPictures::~XcbWindowPictures() {
  for (const std::uint32_t root : redirectedRoots_) {
    xcb::Check(c_, xcb_composite_unredirect_subwindows_checked(c_, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
  }
}

WindowDC XcbWindowPictures::GetDC(HWND window) {
  ++openContexts_;
  return WindowDC(*this, window);
}

void XcbWindowPictures::ReleaseDC(HWND, WindowDC&) noexcept { --openContexts_; }

std::uint32_t XcbWindowPictures::Resolve(HWND window) const {
  return window != 0 ? window : connection_.DefaultScreen()->root;
}

std::optional<XcbWindowPictures::Lineage> XcbWindowPictures::Ancestors(std::uint32_t window) {
  Lineage lineage;
  xcb_window_t current = window;
  for (;;) {
    auto tree = xcb::Fetch(c_, xcb_query_tree(c_, current), xcb_query_tree_reply);
    if (!tree) return std::nullopt;
    lineage.root = tree->root;
    if (current == tree->root) return lineage;
    lineage.windows.push_back(current);
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return lineage;
    current = tree->parent;
  }
}

bool XcbWindowPictures::Iconic(const Lineage& lineage) {
  const xcb_atom_t wmState = connection_.Atom("WM_STATE");
  if (wmState == XCB_ATOM_NONE || lineage.windows.empty()) return false;

  // One state per window: -1 none, else the WM_STATE value. Requests of a
  // level go out together.
  auto states = [&](const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t w : windows) cookies.push_back(xcb_get_property(c_, 0, w, wmState, wmState, 0, 2));
    std::vector<std::int64_t> result;
    for (const auto cookie : cookies) {
      auto reply = xcb::Fetch(c_, cookie, xcb_get_property_reply);
      if (reply && reply->format == 32 && xcb_get_property_value_length(reply.reply.get()) >= 4) {
        std::uint32_t state;
        std::memcpy(&state, xcb_get_property_value(reply.reply.get()), 4);
        result.push_back(state);
      } else {
        result.push_back(-1);
      }
    }
    return result;
  };

  // The window or one of its ancestors is the client window itself.
  for (const std::int64_t state : states(lineage.windows)) {
    if (state >= 0) return state == kIconicState;
  }
  // Otherwise the top-level is a frame (or a part of one): it is iconic when
  // the client inside it is.
  std::vector<xcb_window_t> level{lineage.windows.back()};
  for (int depth = 0; depth < kFrameSearchDepth && !level.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (const xcb_window_t w : level) cookies.push_back(xcb_query_tree(c_, w));
    std::vector<xcb_window_t> children;
    for (const auto cookie : cookies) {
      auto tree = xcb::Fetch(c_, cookie, xcb_query_tree_reply);
      if (!tree) continue;
      const xcb_window_t* first = xcb_query_tree_children(tree.reply.get());
      children.insert(children.end(), first, first + xcb_query_tree_children_length(tree.reply.get()));
    }
    for (const std::int64_t state : states(children)) {
      if (state >= 0) return state == kIconicState;
    }
    level = std::move(children);
  }
  return false;
}

bool XcbWindowPictures::GetClientRect(HWND window, RECT& rect) {
  rect = RECT{};
  const xcb_window_t w = Resolve(window);
  auto geometryCookie = xcb_get_geometry(c_, w);
  const auto lineage = Ancestors(w);
  auto geometry = xcb::Fetch(c_, geometryCookie, xcb_get_geometry_reply);
  if (!geometry || !lineage || Iconic(*lineage)) return false;
  rect.Right = geometry->width;
  rect.Bottom = geometry->height;
  return true;
}

std::optional<XcbWindowPictures::Facts> XcbWindowPictures::ReadFacts(std::uint32_t window) {
  auto geometryCookie = xcb_get_geometry(c_, window);
  auto attributesCookie = xcb_get_window_attributes(c_, window);
  const auto lineage = Ancestors(window);
  auto geometry = xcb::Fetch(c_, geometryCookie, xcb_get_geometry_reply);
  auto attributes = xcb::Fetch(c_, attributesCookie, xcb_get_window_attributes_reply);
  if (!geometry || !attributes || !lineage) return std::nullopt;
  const xcb_screen_t* screen = ScreenWithRoot(c_, lineage->root);
  if (screen == nullptr) return std::nullopt;

  Facts facts;
  facts.width = geometry->width;
  facts.height = geometry->height;
  facts.depth = geometry->depth;
  facts.visual = attributes->visual;
  facts.readable =
      attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  facts.screenInWindow = Area{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  if (lineage->windows.empty()) return facts;  // the root itself

  const xcb_window_t top = lineage->windows.back();
  auto onRootCookie = xcb_translate_coordinates(c_, window, lineage->root, 0, 0);
  auto inTopCookie = xcb_translate_coordinates(c_, window, top, 0, 0);
  auto topGeometryCookie = xcb_get_geometry(c_, top);
  auto topAttributesCookie = xcb_get_window_attributes(c_, top);
  auto onRoot = xcb::Fetch(c_, onRootCookie, xcb_translate_coordinates_reply);
  auto inTop = xcb::Fetch(c_, inTopCookie, xcb_translate_coordinates_reply);
  auto topGeometry = xcb::Fetch(c_, topGeometryCookie, xcb_get_geometry_reply);
  auto topAttributes = xcb::Fetch(c_, topAttributesCookie, xcb_get_window_attributes_reply);
  if (!onRoot || !inTop || !topGeometry || !topAttributes) return std::nullopt;

  facts.screenInWindow.x = -onRoot->dst_x;
  facts.screenInWindow.y = -onRoot->dst_y;
  facts.topLevel = top;
  facts.xInTopPixmap = inTop->dst_x + topGeometry->border_width;
  facts.yInTopPixmap = inTop->dst_y + topGeometry->border_width;
  facts.topPixmapWidth = topGeometry->width + 2 * topGeometry->border_width;
  facts.topPixmapHeight = topGeometry->height + 2 * topGeometry->border_width;
  facts.topDepth = topGeometry->depth;
  facts.topVisual = topAttributes->visual;
  return facts;
}

const PixelDecoder& XcbWindowPictures::DecoderFor(std::uint32_t visual) {
  auto found = decoders_.find(visual);
  if (found == decoders_.end()) {
    std::optional<PixelDecoder> decoder;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0 && !decoder; xcb_screen_next(&screen)) {
      for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0; xcb_depth_next(&depth)) {
        for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem > 0; xcb_visualtype_next(&type)) {
          const xcb_visualtype_t& v = *type.data;
          if (v.visual_id != visual) continue;
          // DirectColor is read like TrueColor: its colour maps are not
          // applied.
          if (v._class != XCB_VISUAL_CLASS_TRUE_COLOR && v._class != XCB_VISUAL_CLASS_DIRECT_COLOR) break;
          for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0; xcb_format_next(&format)) {
            if (format.data->depth != depth.data->depth) continue;
            PixelLayout layout;
            layout.depth = depth.data->depth;
            layout.bitsPerPixel = format.data->bits_per_pixel;
            layout.scanlinePad = format.data->scanline_pad;
            layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
            layout.redMask = v.red_mask;
            layout.greenMask = v.green_mask;
            layout.blueMask = v.blue_mask;
            decoder = PixelDecoder::For(layout);
          }
          break;
        }
      }
    }
    found = decoders_.emplace(visual, std::move(decoder)).first;
  }
  if (!found->second) throw Exception("The pixels of this window can not be read: its visual has no true colours");
  return *found->second;
}

XcbWindowPictures::Area XcbWindowPictures::Intersect(Area a, Area b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const auto x1 = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const auto y1 = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  if (x1 <= x0 || y1 <= y0) return Area{x0, y0, 0, 0};
  return Area{x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

void XcbWindowPictures::Fill(Bitmap32& dest, Area area, std::uint32_t value) {
  if (area.Empty()) return;
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(dest.ScanLine(y) + area.x, area.width, value);
  }
}

void XcbWindowPictures::FillAround(Bitmap32& dest, Area whole, Area inner, std::uint32_t value) {
  Fill(dest, Area{whole.x, whole.y, whole.width, inner.y - whole.y}, value);
  Fill(dest, Area{whole.x, inner.y + inner.height, whole.width, whole.y + whole.height - (inner.y + inner.height)},
       value);
  Fill(dest, Area{whole.x, inner.y, inner.x - whole.x, inner.height}, value);
  Fill(dest, Area{inner.x + inner.width, inner.y, whole.x + whole.width - (inner.x + inner.width), inner.height},
       value);
}

bool XcbWindowPictures::StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy,
                                   int sw, int sh, std::uint32_t rop) {
  if (dw <= 0 || dh <= 0) return false;
  const Area destArea = Intersect(Area{dx, dy, dw, dh}, Area{0, 0, dest.Width(), dest.Height()});
  if (destArea.Empty()) return false;
  if (rop != SRCCOPY || src.Owner() != this || sw <= 0 || sh <= 0) {
    // The destination may hold undefined pixels (a grab sizes it for
    // overwriting): never leave them to be shown.
    Fill(dest, destArea, 0);
    return false;
  }
  try {
    return Copy(dest, dx, dy, dw, dh, destArea, src.Window(), sx, sy, sw, sh);
  } catch (...) {
    // An unreadable visual fails the grab before any pixel is written.
    Fill(dest, destArea, 0);
    throw;
  }
}

bool XcbWindowPictures::Copy(Bitmap32& dest, int dx, int dy, int dw, int dh, Area destArea, HWND source, int sx, int sy,
                             int sw, int sh) {
  const xcb_window_t window = Resolve(source);
  if (dw == sw && dh == sh) {
    const Area area{sx + (destArea.x - dx), sy + (destArea.y - dy), destArea.width, destArea.height};
    return ReadWindowArea(window, area, dest, destArea.x, destArea.y);
  }
  // Scaled: read the part of the source inside the window, then map.
  const auto facts = ReadFacts(window);
  const Area known = facts ? Intersect(Area{sx, sy, sw, sh}, Area{0, 0, facts->width, facts->height}) : Area{};
  if (known.Empty()) {
    Fill(dest, destArea, 0);
    return false;
  }
  Bitmap32 picture(known.width, known.height);
  const bool read = ReadWindowArea(window, known, picture, 0, 0);
  StretchNearest(picture, known.x - sx, known.y - sy, sw, sh, dest, dx, dy, dw, dh);
  return read;
}

bool XcbWindowPictures::ReadWindowArea(std::uint32_t window, Area source, Bitmap32& dest, int destX, int destY) {
  // Every pixel of `whole` is written: read where the window can be read,
  // 0 elsewhere, so nothing of an earlier picture remains.
  const Area whole{destX, destY, source.width, source.height};
  auto blank = [&] {
    Fill(dest, whole, 0);
    return false;
  };
  const auto facts = ReadFacts(window);
  if (!facts || !facts->readable) return blank();
  const Area inWindow = Intersect(source, Area{0, 0, facts->width, facts->height});
  if (inWindow.Empty()) return blank();

  // Reads `part` (window coordinates, inside `source`) from `drawable`, where
  // the window's origin lies at (originX, originY).
  auto read = [&](std::uint32_t drawable, Area part, int originX, int originY, int depth, const PixelDecoder& decoder) {
    const Area inDest{destX + (part.x - source.x), destY + (part.y - source.y), part.width, part.height};
    FillAround(dest, whole, inDest, 0);
    return ReadDrawable(drawable, Area{part.x + originX, part.y + originY, part.width, part.height}, depth, decoder,
                        dest, inDest.x, inDest.y);
  };

  if (CompositeInUse() && facts->topLevel != 0) {
    const PixelDecoder& decoder = DecoderFor(facts->topVisual);
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    // Fails when the top-level is not redirected (unmapped, or on a screen
    // whose redirection was refused); the screen is read instead.
    if (xcb::Check(c_, xcb_composite_name_window_pixmap_checked(c_, facts->topLevel, pixmap))) {
      const PixmapGuard guard(c_, pixmap);
      const Area pixmapInWindow{-facts->xInTopPixmap, -facts->yInTopPixmap, facts->topPixmapWidth,
                                facts->topPixmapHeight};
      const Area part = Intersect(inWindow, pixmapInWindow);
      if (part.Empty()) return blank();
      return read(pixmap, part, facts->xInTopPixmap, facts->yInTopPixmap, facts->topDepth, decoder);
    }
  }
  // GetImage on a window must stay within the screen.
  const Area part = Intersect(inWindow, facts->screenInWindow);
  if (part.Empty()) return blank();
  return read(window, part, 0, 0, facts->depth, DecoderFor(facts->visual));
}

bool XcbWindowPictures::ReadDrawable(std::uint32_t drawable, Area area, int depth, const PixelDecoder& decoder,
                                     Bitmap32& dest, int destX, int destY) {
  bool read = false;
  if (sharedMemory_ && EnsureSegment(decoder.Stride(area.width) * static_cast<std::size_t>(area.height))) {
    read = ReadShared(drawable, area, depth, decoder, dest, destX, destY);
  } else {
    read = ReadPlain(drawable, area, depth, decoder, dest, destX, destY);
  }
  // A read that broke off (the window vanished, its size changed) leaves
  // nothing half done.
  if (!read) Fill(dest, Area{destX, destY, area.width, area.height}, 0);
  return read;
}

bool XcbWindowPictures::EnsureSegment(std::size_t bytes) {
  if (segment_ && segment_->Size() >= bytes) return true;
  segment_.reset();
  // Rounded up, so that windows of about the same size share one segment.
  constexpr std::size_t kGrain = std::size_t{1} << 20;
  segment_ = ShmSegment::Create(c_, (bytes + kGrain - 1) / kGrain * kGrain);
  if (!segment_) {
    // The server cannot share memory with us (another machine, or no
    // System V shared memory): plain requests from now on.
    sharedMemory_ = false;
    return false;
  }
  return true;
}

bool XcbWindowPictures::ReadShared(std::uint32_t drawable, Area area, int depth, const PixelDecoder& decoder,
                                   Bitmap32& dest, int destX, int destY) {
  const std::size_t stride = decoder.Stride(area.width);
  const int rowsPerBand =
      static_cast<int>(std::clamp<std::size_t>(bandBytes_ / stride, 1, static_cast<std::size_t>(area.height)));
  const int bands = (area.height + rowsPerBand - 1) / rowsPerBand;

  // Every band is asked for at once, each into its own place in the
  // segment: the server never waits for us, and each band is converted as
  // soon as it is there, while the server writes the next ones.
  std::vector<xcb_shm_get_image_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(bands));
  for (int band = 0; band < bands; ++band) {
    const int top = band * rowsPerBand;
    const auto rows = static_cast<std::uint16_t>(std::min(rowsPerBand, area.height - top));
    cookies.push_back(xcb_shm_get_image(c_, drawable, static_cast<std::int16_t>(area.x),
                                        static_cast<std::int16_t>(area.y + top), static_cast<std::uint16_t>(area.width),
                                        rows, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->Id(),
                                        static_cast<std::uint32_t>(static_cast<std::size_t>(top) * stride)));
  }
  xcb_flush(c_);

  bool ok = true;
  for (int band = 0; band < bands; ++band) {
    auto reply = xcb::Fetch(c_, cookies[static_cast<std::size_t>(band)], xcb_shm_get_image_reply);
    if (!ok) continue;  // only collecting what is still in flight
    if (!reply || reply->depth != depth) {
      ok = false;
      continue;
    }
    const int top = band * rowsPerBand;
    const int rows = std::min(rowsPerBand, area.height - top);
    const std::uint8_t* data = segment_->Data() + static_cast<std::size_t>(top) * stride;
    for (int row = 0; row < rows; ++row) {
      decoder.DecodeRow(data + static_cast<std::size_t>(row) * stride, dest.ScanLine(destY + top + row) + destX,
                        area.width);
    }
  }
  // A segment for a rare giant window is not kept.
  if (segment_->Size() > kKeptSegmentBytes) segment_.reset();
  return ok;
}

bool XcbWindowPictures::ReadPlain(std::uint32_t drawable, Area area, int depth, const PixelDecoder& decoder,
                                  Bitmap32& dest, int destX, int destY) {
  const std::size_t stride = decoder.Stride(area.width);
  const int rowsPerBand =
      static_cast<int>(std::clamp<std::size_t>(bandBytes_ / stride, 1, static_cast<std::size_t>(area.height)));
  const int bands = (area.height + rowsPerBand - 1) / rowsPerBand;

  // A few bands in flight so the server is never idle; more would only
  // pile up replies in memory.
  constexpr int kInFlight = 3;
  std::deque<xcb_get_image_cookie_t> cookies;
  int issued = 0;
  auto issue = [&] {
    const int top = issued * rowsPerBand;
    const auto rows = static_cast<std::uint16_t>(std::min(rowsPerBand, area.height - top));
    cookies.push_back(xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(area.x),
                                    static_cast<std::int16_t>(area.y + top), static_cast<std::uint16_t>(area.width),
                                    rows, ~0u));
    ++issued;
  };
  while (issued < std::min(kInFlight, bands)) issue();

  bool ok = true;
  for (int band = 0; !cookies.empty(); ++band) {
    auto reply = xcb::Fetch(c_, cookies.front(), xcb_get_image_reply);
    cookies.pop_front();
    if (!ok) continue;
    const int top = band * rowsPerBand;
    const int rows = std::min(rowsPerBand, area.height - top);
    if (!reply || reply->depth != depth ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.reply.get())) <
            stride * static_cast<std::size_t>(rows)) {
      ok = false;
      continue;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.reply.get());
    for (int row = 0; row < rows; ++row) {
      decoder.DecodeRow(data + static_cast<std::size_t>(row) * stride, dest.ScanLine(destY + top + row) + destX,
                        area.width);
    }
    if (issued < bands) issue();
  }
  return ok;
}

std::unique_ptr<WindowPictures> OpenWindowPictures(XcbConnection& connection) {
  return std::make_unique<XcbWindowPictures>(connection, XcbWindowPictures::Options{});
}

}  // namespace vitrine
