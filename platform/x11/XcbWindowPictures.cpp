#include "platform/x11/XcbWindowPictures.h"

#include <sys/socket.h>
#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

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
// Bands in flight through shared memory, each in a slot of the segment of
// its own: enough that the server always has the next ones to fill while
// one is converted.
constexpr int kSharedSlots = 8;
// Bands written straight into a picture: each is finished (its alpha set)
// while the server writes the next, and is still in the cache then.
constexpr std::size_t kInPlaceBandBytes = std::size_t{1} << 20;

// A picture's memory shared with the server.
class SharedPixels final : public PixelMemory {
 public:
  explicit SharedPixels(std::unique_ptr<ShmSegment> segment)
      : PixelMemory(reinterpret_cast<std::uint32_t*>(segment->Data()), segment->Size() / sizeof(std::uint32_t)),
        segment_(std::move(segment)) {}
  const ShmSegment& Segment() const { return *segment_; }

 private:
  std::unique_ptr<ShmSegment> segment_;
};

// A picture's memory that is a GetImage reply: its pixels start past the
// reply's header.
class ReplyPixels final : public PixelMemory {
 public:
  explicit ReplyPixels(xcb::Result<xcb_get_image_reply_t> reply)
      : PixelMemory(reinterpret_cast<std::uint32_t*>(xcb_get_image_data(reply.reply.get())),
                    static_cast<std::size_t>(xcb_get_image_data_length(reply.reply.get())) / sizeof(std::uint32_t)),
        reply_(std::move(reply)) {}

 private:
  xcb::Result<xcb_get_image_reply_t> reply_;
};

// Whether the connection is on a local socket, which can carry a memory
// file's descriptor (XCB would fail the connection trying over TCP).
bool LocalSocket(xcb_connection_t* c) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// Frees a pixmap named for one read.
class PixmapGuard {
 public:
  PixmapGuard(xcb_connection_t* c, xcb_pixmap_t pixmap) : c_(c), pixmap_(pixmap) {}
  PixmapGuard(const PixmapGuard&) = delete;
  PixmapGuard& operator=(const PixmapGuard&) = delete;
  // Not waited for: nothing depends on its outcome.
  ~PixmapGuard() { xcb_discard_reply(c_, xcb_free_pixmap_checked(c_, pixmap_).sequence); }

 private:
  xcb_connection_t* c_;
  xcb_pixmap_t pixmap_;
};

}  // namespace

// Rows of a copy that live in a shared segment, one after the other: the
// server can write them there itself.
struct SharedRows {
  const ShmSegment& segment;
  std::size_t offset;     // bytes from the segment's start to row 0
  std::size_t stride;     // bytes from one row to the next
  std::uint32_t* pixels;  // row 0, in our mapping
};

// Where the rows of a copy's source area go, top row first.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Where the server can write the rows itself, else null.
  virtual const SharedRows* Shared() const { return nullptr; }
  // Whether the sink can take a whole picture's memory (Adopt), and takes it.
  virtual bool Adoptable() const { return false; }
  virtual void Adopt(std::unique_ptr<PixelMemory>) {}
  // Room for row `y` of the source area, its whole width, all of which the
  // reader writes before calling Done(y).
  virtual std::uint32_t* Row(int y) = 0;
  virtual void Done(int y) = 0;
};

namespace {

// Rows straight into the destination: the copy pixel for pixel.
class DirectSink final : public RowSink {
 public:
  // `segment`: the one `dest`'s memory is, or null. `adoptable`: the copy
  // covers all of `dest`, which may then take other memory.
  DirectSink(Bitmap32& dest, int x, int y, const ShmSegment* segment, bool adoptable)
      : dest_(dest), x_(x), y_(y), adoptable_(adoptable) {
    if (segment != nullptr) {
      const auto stride = static_cast<std::size_t>(dest.Width()) * sizeof(std::uint32_t);
      shared_.emplace(SharedRows{*segment, static_cast<std::size_t>(y) * stride, stride, dest.ScanLine(y)});
    }
  }
  const SharedRows* Shared() const override { return shared_ ? &*shared_ : nullptr; }
  bool Adoptable() const override { return adoptable_; }
  void Adopt(std::unique_ptr<PixelMemory> memory) override { dest_.AdoptMemory(std::move(memory)); }
  std::uint32_t* Row(int y) override { return dest_.ScanLine(y_ + y) + x_; }
  void Done(int) override {}

 private:
  Bitmap32& dest_;
  int x_;
  int y_;
  bool adoptable_;
  std::optional<SharedRows> shared_;
};

// Rows through one row of memory into the scaler.
class ScaledSink final : public RowSink {
 public:
  ScaledSink(NearestRowScaler& scaler, int width) : scaler_(scaler), row_(static_cast<std::size_t>(width)) {}
  std::uint32_t* Row(int) override { return row_.data(); }
  void Done(int y) override { scaler_.Row(y, row_.data()); }

 private:
  NearestRowScaler& scaler_;
  std::vector<std::uint32_t> row_;
};

}  // namespace

// The part of the source area one drawable is read for: row `row` of the
// read lands in the sink's row firstRow + row, from column `left` on, `width`
// pixels; the rest of the sink's row (`total` pixels) becomes 0.
struct RowTarget {
  RowSink& sink;
  int firstRow;
  int left;
  int width;
  int total;
  const PixelDecoder& decoder;

  void Put(int row, const std::uint8_t* data) const {
    std::uint32_t* out = sink.Row(firstRow + row);
    std::fill_n(out, left, 0u);
    decoder.DecodeRow(data, out + left, width);
    std::fill(out + left + width, out + total, 0u);
    sink.Done(firstRow + row);
  }
};

XcbWindowPictures::XcbWindowPictures(XcbConnection& connection, Options options)
    : connection_(connection),
      c_(connection.get()),
      keepSegments_(options.keepSegments),
      beforeBand_(std::move(options.beforeBand)) {
  const std::size_t maxRequestBytes = std::size_t{xcb_get_maximum_request_length(c_)} * 4;
  bandBytes_ = std::min(kBandBytes, maxRequestBytes);

  if (options.composite) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_composite_id);
    if (ext != nullptr && ext->present != 0) {
      auto version = xcb::Fetch(c_, xcb_composite_query_version(c_, 0, 4), xcb_composite_query_version_reply);
      // NameWindowPixmap came with version 0.2.
      composite_ = version && (version->major_version > 0 || version->minor_version >= 2);
      if (composite_ && options.redirectDesktop) {
        const bool watch = DrawingCanBeWatched(connection_);
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem > 0; xcb_screen_next(&it)) {
          const xcb_window_t root = it.data->root;
          std::vector<DrawingWatch*> made;
          if (watch) {
            for (const HiddenParts& hidden : ReadHiddenChildren(connection_, root)) {
              auto& slot = redrawing_[hidden.window];
              slot = std::make_unique<DrawingWatch>(connection_, hidden);
              made.push_back(slot.get());
            }
          }
          const xcb_void_cookie_t redirected =
              xcb_composite_redirect_subwindows_checked(c_, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
          for (DrawingWatch* w : made) w->Forget();
          if (xcb::Check(c_, redirected)) redirectedRoots_.push_back(root);
        }
        redrawEnd_ = std::chrono::steady_clock::now() + kRedrawLimit;
        if (redirectedRoots_.empty()) composite_ = false;
      }
    }
  }
  if (options.sharedMemory) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
    if (ext != nullptr && ext->present != 0) {
      const auto version = xcb::Fetch(c_, xcb_shm_query_version(c_), xcb_shm_query_version_reply);
      sharedMemory_ = static_cast<bool>(version);
      if (version) {
        // Memory files came with version 1.2.
        const bool files = version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
        shm_ = std::make_shared<ShmAttachments>(c_, options.memoryFiles && files && LocalSocket(c_));
        const xcb_query_extension_reply_t* render = xcb_get_extension_data(c_, &xcb_render_id);
        sharedPixmaps_ = options.renderCopy && version->shared_pixmaps != 0 &&
                         version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP && render != nullptr &&
                         render->present != 0;
      }
    }
  }
}

XcbWindowPictures::~XcbWindowPictures() {
  redrawing_.clear();
  for (const std::uint32_t window : redirectedWindows_) {
    // Gone by now, perhaps, and its redirection with it.
    xcb_discard_reply(c_,
                      xcb_composite_unredirect_window_checked(c_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC).sequence);
  }
  for (const std::uint32_t root : redirectedRoots_) {
    xcb::Check(c_, xcb_composite_unredirect_subwindows_checked(c_, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
  }
  xcb_flush(c_);
}

bool XcbWindowPictures::KeepOffScreen(std::uint32_t topLevel, DrawingWatch* watch) {
  if (!composite_) return false;
  const xcb_void_cookie_t redirected =
      xcb_composite_redirect_window_checked(c_, topLevel, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  if (watch != nullptr) watch->Forget();
  if (!xcb::Check(c_, redirected)) return false;
  redirectedWindows_.push_back(topLevel);
  offScreen_.insert(topLevel);
  return true;
}

void XcbWindowPictures::AwaitRedraw(const WindowFacts& facts) {
  if (redrawing_.empty()) return;
  if (std::chrono::steady_clock::now() >= redrawEnd_) {
    redrawing_.clear();
    return;
  }
  const auto found = redrawing_.find(facts.topLevel);
  if (found == redrawing_.end()) return;
  std::vector<PixelArea> area =
      Within(found->second->Hidden(), PixelArea{facts.xInTopPixmap, facts.yInTopPixmap, facts.width, facts.height});
  if (area.empty()) return;
  found->second->WaitForDrawing(std::move(area), kRedrawQuiet, redrawEnd_);
  redrawing_.erase(found);
}

WindowDC XcbWindowPictures::GetDC(HWND window) {
  ++contexts_[Resolve(window)].open;
  ++openContexts_;
  return WindowDC(*this, window);
}

void XcbWindowPictures::ReleaseDC(HWND window, WindowDC&) noexcept {
  --openContexts_;
  const auto it = contexts_.find(Resolve(window));
  if (it != contexts_.end() && --it->second.open == 0) contexts_.erase(it);
}

std::uint32_t XcbWindowPictures::Resolve(HWND window) const {
  return window != 0 ? window : connection_.DefaultScreen()->root;
}

std::optional<WindowFacts> XcbWindowPictures::FactsFor(std::uint32_t window) {
  const auto it = contexts_.find(window);
  if (it == contexts_.end()) return ReadWindowFacts(connection_, window);
  Context& context = it->second;
  if (!context.read) {
    context.facts = ReadWindowFacts(connection_, window);
    context.read = true;
  }
  return context.facts;
}

WindowGrabResult XcbWindowPictures::GrabClientArea(HWND window) {
  WindowGrabResult result;
  // The facts are read once, for the context: the checks and the copy see
  // the same window.
  WindowDC dc = GetDC(window);
  const auto facts = FactsFor(Resolve(window));
  if (!facts) {
    result.failure = WindowGrabFailure::NoSuchWindow;
  } else if (facts->iconic || facts->inputOnly || facts->width <= 0 || facts->height <= 0) {
    result.failure = WindowGrabFailure::NoClientArea;
  } else if (!facts->readable) {
    // The Grab command copies such a window as black; a script asked for
    // the window's picture and gets none.
    result.failure = WindowGrabFailure::NotShown;
  } else {
    result.picture.SetSizeForOverwrite(facts->width, facts->height);
    if (StretchBlt(result.picture, 0, 0, facts->width, facts->height, dc, 0, 0, facts->width, facts->height, SRCCOPY)) {
      result.ownAlpha = OwnAlpha(dc);
      return result;
    }
    result.failure = copyFoundGone_ ? WindowGrabFailure::WentAway : WindowGrabFailure::Changed;
  }
  result.picture.Clear();
  result.picture.ReleaseMemory();
  return result;
}

bool XcbWindowPictures::GetClientRect(HWND window, RECT& rect) {
  rect = RECT{};
  const auto facts = FactsFor(Resolve(window));
  // An input-only window has no pixels: no client area to copy.
  if (!facts || facts->iconic || facts->inputOnly) return false;
  rect.Right = facts->width;
  rect.Bottom = facts->height;
  return true;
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

bool XcbWindowPictures::ReadsFromPixmap(const WindowFacts& facts) const {
  return composite_ && facts.topLevel != 0 && (!redirectedRoots_.empty() || offScreen_.contains(facts.topLevel));
}

bool XcbWindowPictures::OwnAlpha(WindowDC& src) {
  const auto facts = FactsFor(Resolve(src.Window()));
  if (!facts || facts->depth != 32) return false;
  try {
    // The alpha survives only where every layout it passes through has one:
    // the top-level's pixmap holds the window's pixels in its own depth.
    if (!DecoderFor(facts->visual).HasAlpha()) return false;
    return !ReadsFromPixmap(*facts) || DecoderFor(facts->topVisual).HasAlpha();
  } catch (const Exception&) {
    return false;
  }
}

PixelArea XcbWindowPictures::Intersect(PixelArea a, PixelArea b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const auto x1 = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const auto y1 = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  if (x1 <= x0 || y1 <= y0) return PixelArea{x0, y0, 0, 0};
  return PixelArea{x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

void XcbWindowPictures::Fill(Bitmap32& dest, PixelArea area, std::uint32_t value) {
  if (area.Empty()) return;
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::fill_n(dest.ScanLine(y) + area.x, area.width, value);
  }
}

bool XcbWindowPictures::StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy,
                                   int sw, int sh, std::uint32_t rop) {
  if (dw <= 0 || dh <= 0) return false;
  const PixelArea destArea = Intersect(PixelArea{dx, dy, dw, dh}, PixelArea{0, 0, dest.Width(), dest.Height()});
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

bool XcbWindowPictures::Copy(Bitmap32& dest, int dx, int dy, int dw, int dh, PixelArea destArea, HWND source, int sx,
                             int sy, int sw, int sh) {
  const xcb_window_t window = Resolve(source);
  const auto facts = FactsFor(window);
  if (!facts) {
    copyFoundGone_ = true;
    Fill(dest, destArea, 0);
    return false;
  }
  StillAsBegun still(connection_, window, *facts);
  bool read = false;
  if (dw == sw && dh == sh) {
    const PixelArea area{sx + (destArea.x - dx), sy + (destArea.y - dy), destArea.width, destArea.height};
    const ShmSegment* segment = SharedDestination(dest, destArea);
    const bool whole =
        destArea.x == 0 && destArea.y == 0 && destArea.width == dest.Width() && destArea.height == dest.Height();
    DirectSink sink(dest, destArea.x, destArea.y, segment, segment == nullptr && !keepSegments_ && whole);
    read = ReadWindowArea(window, *facts, area, sink, still);
  } else {
    // Scaled: the part of the source inside the window is read row by row
    // and mapped as it comes.
    const PixelArea known = Intersect(PixelArea{sx, sy, sw, sh}, PixelArea{0, 0, facts->width, facts->height});
    NearestRowScaler scaler(known.x - sx, known.y - sy, known.width, sw, sh, dest, dx, dy, dw, dh);
    ScaledSink sink(scaler, known.width);
    read = ReadWindowArea(window, *facts, known, sink, still);
    scaler.Finish();
  }
  // Pixels of a window that went away, or changed, while they were read are
  // not its picture: the copy fails and leaves nothing of them.
  if (read && still.Holds()) return true;
  copyFoundGone_ = still.Gone();
  Fill(dest, destArea, 0);
  return false;
}

bool XcbWindowPictures::ReadWindowArea(std::uint32_t window, const WindowFacts& facts, PixelArea source, RowSink& sink,
                                       StillAsBegun& still) {
  // Every row of the source area is handed over: read where the window can
  // be read, 0 elsewhere, so nothing of an earlier picture remains.
  const auto zeroRows = [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      std::fill_n(sink.Row(y), source.width, 0u);
      sink.Done(y);
    }
  };
  const auto blank = [&] {
    zeroRows(0, source.height);
    return true;
  };
  if (source.Empty() || !facts.readable) return blank();
  const PixelArea inWindow = Intersect(source, PixelArea{0, 0, facts.width, facts.height});
  if (inWindow.Empty()) return blank();

  // Where to read from: the top-level's pixmap, or the window as the
  // screen shows it. `part` is in window coordinates, inside `source`.
  std::uint32_t drawable = window;
  PixelArea part;
  int originX = 0;  // the window's origin in the drawable
  int originY = 0;
  int depth = facts.depth;
  const PixelDecoder* decoder = nullptr;
  std::optional<PixmapGuard> pixmapGuard;
  const SharedRows* shared = sink.Shared();
  const auto readsInPlace = [&](PixelArea p, const PixelDecoder& d) {
    return shared != nullptr && p.x == source.x && p.width == source.width && d.ReadableInPlace() &&
           d.Stride(p.width) == shared->stride;
  };
  if (ReadsFromPixmap(facts)) {
    AwaitRedraw(facts);
    decoder = &DecoderFor(facts.topVisual);
    const PixelArea inPixmap = Intersect(
        inWindow, PixelArea{-facts.xInTopPixmap, -facts.yInTopPixmap, facts.topPixmapWidth, facts.topPixmapHeight});
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    // Fails when the top-level is not redirected (unmapped, or on a screen
    // whose redirection was refused); the screen is read instead. Render's
    // copy checks it with its own requests, one round trip for all.
    const xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(c_, facts.topLevel, pixmap);
    std::optional<bool> wasNamed;  // once its outcome has been read
    if (!inPixmap.Empty() && readsInPlace(inPixmap, *decoder) && !decoder->HasAlpha()) {
      const int top = inPixmap.y - source.y;
      zeroRows(0, top);
      const PixelArea inDrawable{inPixmap.x + facts.xInTopPixmap, inPixmap.y + facts.yInTopPixmap, inPixmap.width,
                                 inPixmap.height};
      const std::optional<bool> rendered =
          RenderInPlace(pixmap, inDrawable, facts.topVisual, *shared, top, still, named, wasNamed);
      if (rendered) {
        const PixmapGuard freed(c_, pixmap);
        if (!*rendered) return false;
        zeroRows(top + inPixmap.height, source.height);
        return true;
      }
    }
    if (!wasNamed) wasNamed = xcb::Check(c_, named);
    if (*wasNamed) {
      pixmapGuard.emplace(c_, pixmap);
      drawable = pixmap;
      part = inPixmap;
      originX = facts.xInTopPixmap;
      originY = facts.yInTopPixmap;
      depth = facts.topDepth;
    }
  }
  if (!pixmapGuard) {
    decoder = &DecoderFor(facts.visual);
    // GetImage on a window must stay within the screen.
    part = Intersect(inWindow, facts.screenInWindow);
  }
  if (part.Empty()) return blank();

  const int top = part.y - source.y;
  zeroRows(0, top);
  const RowTarget target{sink, top, part.x - source.x, part.width, source.width, *decoder};
  const PixelArea inDrawable{part.x + originX, part.y + originY, part.width, part.height};
  // Render's copy only ever from the pixmap (above): from a window it
  // leaves out what covers it, where GetImage gives every pixel.
  const bool inPlace = readsInPlace(part, *decoder);
  if (!inPlace && part.x == source.x && part.y == source.y && part.width == source.width &&
      part.height == source.height && sink.Adoptable() && decoder->ReadableInPlace() &&
      decoder->Stride(part.width) == static_cast<std::size_t>(part.width) * sizeof(std::uint32_t)) {
    return ReadAdopted(drawable, inDrawable, depth, *decoder, sink, still);
  }
  const bool read = inPlace         ? ReadInPlace(drawable, inDrawable, depth, *decoder, *shared, top, still)
                    : sharedMemory_ ? ReadShared(drawable, inDrawable, depth, *decoder, target, still)
                                    : ReadPlain(drawable, inDrawable, depth, *decoder, target, still);
  if (!read) return false;
  zeroRows(top + part.height, source.height);
  return true;
}

void XcbWindowPictures::BeforeBand(int band) const {
  if (beforeBand_) beforeBand_(band);
}

bool XcbWindowPictures::EnsureSegment(std::size_t bytes) {
  if (segment_ && segment_->Size() >= bytes) return true;
  segment_.reset();
  // Rounded up, so that bands of about the same size share one segment.
  constexpr std::size_t kGrain = std::size_t{1} << 20;
  segment_ = ShmSegment::Create(shm_, (bytes + kGrain - 1) / kGrain * kGrain);
  if (!segment_) {
    // The server cannot share memory with us (another machine, or no
    // System V shared memory): plain requests from now on.
    sharedMemory_ = false;
    return false;
  }
  return true;
}

bool XcbWindowPictures::ReadShared(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                                   const RowTarget& target, StillAsBegun& still) {
  const std::size_t stride = decoder.Stride(area.width);
  const int rowsPerBand =
      static_cast<int>(std::clamp<std::size_t>(bandBytes_ / stride, 1, static_cast<std::size_t>(area.height)));
  const int bands = (area.height + rowsPerBand - 1) / rowsPerBand;
  const int slots = std::min(kSharedSlots, bands);
  const std::size_t slotBytes = stride * static_cast<std::size_t>(rowsPerBand);
  if (!EnsureSegment(slotBytes * static_cast<std::size_t>(slots))) {
    return ReadPlain(drawable, area, depth, decoder, target, still);
  }

  // Each band goes into the next slot of the ring; a slot is asked for
  // again once its band has been converted, so the server never writes
  // into rows still being read.
  std::vector<xcb_shm_get_image_cookie_t> cookies(static_cast<std::size_t>(slots));
  int issued = 0;
  const auto issue = [&] {
    BeforeBand(issued);
    const int top = issued * rowsPerBand;
    const auto rows = static_cast<std::uint16_t>(std::min(rowsPerBand, area.height - top));
    const auto slot = static_cast<std::size_t>(issued % slots);
    cookies[slot] =
        xcb_shm_get_image(c_, drawable, static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y + top),
                          static_cast<std::uint16_t>(area.width), rows, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->Id(),
                          static_cast<std::uint32_t>(slot * slotBytes));
    if (++issued == bands) still.Ask();
  };
  while (issued < slots) issue();
  xcb_flush(c_);

  bool ok = true;
  for (int band = 0; band < issued; ++band) {
    const auto slot = static_cast<std::size_t>(band % slots);
    auto reply = xcb::Fetch(c_, cookies[slot], xcb_shm_get_image_reply);
    if (!ok) continue;  // only collecting what is still in flight
    if (!reply || reply->depth != depth) {
      ok = false;
      continue;
    }
    const int rows = std::min(rowsPerBand, area.height - band * rowsPerBand);
    const std::uint8_t* data = segment_->Data() + slot * slotBytes;
    for (int row = 0; row < rows; ++row) {
      target.Put(band * rowsPerBand + row, data + static_cast<std::size_t>(row) * stride);
    }
    if (issued < bands) issue();
  }
  return ok;
}

const ShmSegment* XcbWindowPictures::SharedDestination(Bitmap32& dest, PixelArea area) {
  if (!sharedMemory_ || area.x != 0 || area.width != dest.Width()) return nullptr;
  // Segment offsets are 32-bit.
  constexpr std::size_t kMostBytes = 0xFFFFFFFFu;
  if (const auto* shared = dynamic_cast<const SharedPixels*>(dest.Memory())) {
    if (shared->Segment().AttachedTo(*shm_) && shared->Segment().Size() <= kMostBytes) return &shared->Segment();
  }
  // Memory may only be swapped under a copy that overwrites every pixel.
  const std::size_t bytes = dest.PixelCount() * sizeof(std::uint32_t);
  if (!keepSegments_ || area.y != 0 || area.height != dest.Height() || bytes > kMostBytes) return nullptr;
  auto segment = ShmSegment::Create(shm_, bytes);
  if (!segment) return nullptr;
  const ShmSegment* made = segment.get();
  dest.AdoptMemory(std::make_unique<SharedPixels>(std::move(segment)));
  return made;
}

bool XcbWindowPictures::ReadInPlace(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                                    const SharedRows& rows, int firstRow, StillAsBegun& still) {
  const std::size_t stride = rows.stride;
  const int rowsPerBand =
      static_cast<int>(std::clamp<std::size_t>(kInPlaceBandBytes / stride, 1, static_cast<std::size_t>(area.height)));
  const int bands = (area.height + rowsPerBand - 1) / rowsPerBand;
  const auto bandRows = [&](int band) { return std::min(rowsPerBand, area.height - band * rowsPerBand); };
  const auto rowOffset = [&](int band) { return static_cast<std::size_t>(firstRow + band * rowsPerBand) * stride; };

  // Every band is asked for at once: each lands in its own rows, so none
  // waits for another to be taken out.
  std::vector<xcb_shm_get_image_cookie_t> cookies(static_cast<std::size_t>(bands));
  for (int band = 0; band < bands; ++band) {
    BeforeBand(band);
    cookies[static_cast<std::size_t>(band)] = xcb_shm_get_image(
        c_, drawable, static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y + band * rowsPerBand),
        static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(bandRows(band)), ~0u,
        XCB_IMAGE_FORMAT_Z_PIXMAP, rows.segment.Id(), static_cast<std::uint32_t>(rows.offset + rowOffset(band)));
  }
  still.Ask();
  xcb_flush(c_);

  // All replies are collected, also after a failure: the server has then
  // written everything it was asked to before the caller touches the rows.
  bool ok = true;
  for (int band = 0; band < bands; ++band) {
    auto reply = xcb::Fetch(c_, cookies[static_cast<std::size_t>(band)], xcb_shm_get_image_reply);
    if (!ok) continue;
    const std::size_t bytes = static_cast<std::size_t>(bandRows(band)) * stride;
    if (!reply || reply->depth != depth || reply->size != bytes) {
      ok = false;
      continue;
    }
    decoder.FinishInPlace(rows.pixels + rowOffset(band) / sizeof(std::uint32_t), bytes / sizeof(std::uint32_t));
  }
  return ok;
}

bool XcbWindowPictures::ReadAdopted(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                                    RowSink& sink, StillAsBegun& still) {
  BeforeBand(0);
  const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(area.x),
                                    static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                                    static_cast<std::uint16_t>(area.height), ~0u);
  still.Ask();
  auto reply = xcb::Fetch(c_, cookie, xcb_get_image_reply);
  const std::size_t count = static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
  if (!reply || reply->depth != depth ||
      static_cast<std::size_t>(xcb_get_image_data_length(reply.reply.get())) < count * sizeof(std::uint32_t)) {
    return false;
  }
  auto memory = std::make_unique<ReplyPixels>(std::move(reply));
  decoder.FinishInPlace(memory->Pixels(), count);
  sink.Adopt(std::move(memory));
  return true;
}

std::uint32_t XcbWindowPictures::RenderFormatFor(std::uint32_t visual) {
  if (!renderFormatsRead_) {
    renderFormatsRead_ = true;
    const auto formats = xcb::Fetch(c_, xcb_render_query_pict_formats(c_), xcb_render_query_pict_formats_reply);
    if (formats) {
      for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.reply.get()); f.rem > 0;
           xcb_render_pictforminfo_next(&f)) {
        const xcb_render_directformat_t& d = f.data->direct;
        if (f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->depth == 32 && d.alpha_shift == 24 &&
            d.alpha_mask == 0xFF && d.red_shift == 16 && d.red_mask == 0xFF && d.green_shift == 8 &&
            d.green_mask == 0xFF && d.blue_shift == 0 && d.blue_mask == 0xFF) {
          argbFormat_ = f.data->id;
        }
      }
      for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats.reply.get()); screen.rem > 0;
           xcb_render_pictscreen_next(&screen)) {
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem > 0;
             xcb_render_pictdepth_next(&depth)) {
          for (auto v = xcb_render_pictdepth_visuals_iterator(depth.data); v.rem > 0; xcb_render_pictvisual_next(&v)) {
            renderFormats_.emplace(v.data->visual, v.data->format);
          }
        }
      }
    }
  }
  if (argbFormat_ == 0) return 0;
  const auto found = renderFormats_.find(visual);
  return found != renderFormats_.end() ? found->second : 0;
}

std::optional<bool> XcbWindowPictures::RenderInPlace(std::uint32_t drawable, PixelArea area, std::uint32_t visual,
                                                     const SharedRows& rows, int firstRow, StillAsBegun& still,
                                                     xcb_void_cookie_t named, std::optional<bool>& wasNamed) {
  if (!sharedPixmaps_) return std::nullopt;
  const std::uint32_t format = RenderFormatFor(visual);
  if (format == 0) return std::nullopt;
  const std::size_t stride = rows.stride;
  const int rowsPerBand =
      static_cast<int>(std::clamp<std::size_t>(kInPlaceBandBytes / stride, 1, static_cast<std::size_t>(area.height)));
  const int bands = (area.height + rowsPerBand - 1) / rowsPerBand;

  // A 32-bit pixmap over the rows; copying a picture without alpha into one
  // with it makes every pixel opaque, in the same pass.
  const xcb_pixmap_t pixmap = xcb_generate_id(c_);
  const xcb_render_picture_t source = xcb_generate_id(c_);
  const xcb_render_picture_t target = xcb_generate_id(c_);
  std::vector<xcb_void_cookie_t> checks;
  checks.push_back(xcb_shm_create_pixmap_checked(
      c_, pixmap, drawable, static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height), 32,
      rows.segment.Id(), static_cast<std::uint32_t>(rows.offset + static_cast<std::size_t>(firstRow) * stride)));
  checks.push_back(xcb_render_create_picture_checked(c_, source, drawable, format, 0, nullptr));
  checks.push_back(xcb_render_create_picture_checked(c_, target, pixmap, argbFormat_, 0, nullptr));
  for (int band = 0; band < bands; ++band) {
    BeforeBand(band);
    const int top = band * rowsPerBand;
    checks.push_back(xcb_render_composite_checked(
        c_, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, target, static_cast<std::int16_t>(area.x),
        static_cast<std::int16_t>(area.y + top), 0, 0, 0, static_cast<std::int16_t>(top),
        static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(std::min(rowsPerBand, area.height - top))));
  }
  still.Ask();
  for (const std::uint32_t id : {source, target}) {
    xcb_discard_reply(c_, xcb_render_free_picture_checked(c_, id).sequence);
  }
  xcb_discard_reply(c_, xcb_free_pixmap_checked(c_, pixmap).sequence);
  // Checked in order: the first waits for the server, which has then done
  // every copy before the caller reads the rows. A pixmap that could not be
  // named leaves the caller to read the screen.
  wasNamed = xcb::Check(c_, named);
  bool ok = true;
  for (const xcb_void_cookie_t cookie : checks) {
    if (!xcb::Check(c_, cookie)) ok = false;
  }
  if (!*wasNamed) return std::nullopt;
  return ok;
}

bool XcbWindowPictures::ReadPlain(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                                  const RowTarget& target, StillAsBegun& still) {
  const std::size_t stride = decoder.Stride(area.width);
  const int rowsPerBand =
      static_cast<int>(std::clamp<std::size_t>(bandBytes_ / stride, 1, static_cast<std::size_t>(area.height)));
  const int bands = (area.height + rowsPerBand - 1) / rowsPerBand;

  // A few bands in flight so the server is never idle; more would only
  // pile up replies in memory.
  constexpr int kInFlight = 3;
  std::deque<xcb_get_image_cookie_t> cookies;
  int issued = 0;
  const auto issue = [&] {
    BeforeBand(issued);
    const int top = issued * rowsPerBand;
    const auto rows = static_cast<std::uint16_t>(std::min(rowsPerBand, area.height - top));
    cookies.push_back(xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(area.x),
                                    static_cast<std::int16_t>(area.y + top), static_cast<std::uint16_t>(area.width),
                                    rows, ~0u));
    if (++issued == bands) still.Ask();
  };
  while (issued < std::min(kInFlight, bands)) issue();

  bool ok = true;
  for (int band = 0; !cookies.empty(); ++band) {
    auto reply = xcb::Fetch(c_, cookies.front(), xcb_get_image_reply);
    cookies.pop_front();
    if (!ok) continue;
    const int rows = std::min(rowsPerBand, area.height - band * rowsPerBand);
    if (!reply || reply->depth != depth ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.reply.get())) <
            stride * static_cast<std::size_t>(rows)) {
      ok = false;
      continue;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.reply.get());
    for (int row = 0; row < rows; ++row) {
      target.Put(band * rowsPerBand + row, data + static_cast<std::size_t>(row) * stride);
    }
    if (issued < bands) issue();
  }
  return ok;
}

}  // namespace vitrine
