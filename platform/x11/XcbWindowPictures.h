#pragma once

#include "platform/x11/BackendOnly.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <xcb/xcb.h>

#include "platform/desktop/PictureSource.h"
#include "platform/desktop/WindowPictures.h"
#include "platform/x11/PixelFormat.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/WindowFacts.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbDrawingWatch.h"

struct xcb_connection_t;

namespace vitrine {

// Internals of the copy (XcbWindowPictures.cpp): where its rows go.
class RowSink;
struct RowTarget;
struct SharedRows;

// Client-area pictures read from the X server.
//
// A window's own content, also where other windows cover it or where it
// lies off the screen, is read from its top-level window's off-screen
// pixmap (Composite). So that such a pixmap exists and holds what the
// client drew, every child of the root is kept redirected (automatically:
// the server still paints the screen itself) for the lifetime of this
// object; a process that grabs once keeps only its target's top-level
// window so (KeepOffScreen), and only where that is needed. A redirection
// shows the window's program its covered parts to draw: a grab soon after
// waits, boundedly, until the program has drawn those of them it copies.
// A compositing manager's own (manual) redirection coexists with ours.
// Without Composite, or where the pixmap cannot be named, the window is
// read as the screen shows it and the parts off the screen stay 0.
//
// A copy pixel for pixel of whole rows whose pixels are already laid out as
// a picture's (32 bits, the usual masks) is written by the server straight
// into the destination's memory, which becomes a shared segment (kept by
// the bitmap, so the next picture of that size is made in it). Pixels
// without alpha get theirs from the server's own copy: a Render copy into a
// 32-bit pixmap over that memory, so that every pixel is copied once and
// never touched again. Without Render or shared pixmaps the server writes
// bands there by GetImage and each band gets its alpha byte as soon as it
// is there. Other pixels are read in bands, the
// server filling the next bands while the previous ones are converted:
// through MIT-SHM into a few slots of one segment kept between grabs, else
// by plain GetImage. A copy needs its destination and a few bands, never a
// second picture.
//
// What a grab knows of its window (size, place, visual, state) is read once
// per context, when first needed, and the copy checks at its end that the
// window still has that state.
class XcbWindowPictures final : public WindowPictures {
 public:
  struct Options {
    bool composite = true;  // use Composite when the server has it
    // Keep every top-level window off the screen from now on; otherwise
    // only those handed to KeepOffScreen or ReadOffScreen are read from
    // their pixmaps.
    bool redirectDesktop = true;
    bool sharedMemory = true;  // use MIT-SHM when the server has it
    // Share memory files where the server takes them, else System V
    // segments.
    bool memoryFiles = true;
    // Give pixels without alpha theirs in the server's copy (Render), else
    // in place after GetImage.
    bool renderCopy = true;
    // A picture whose memory is not shared with the server yet gets a
    // shared segment of its own, which the next grab of its size reuses.
    // Otherwise (a process that grabs once) its pixels come in one plain
    // GetImage whose reply becomes its memory: a fresh segment costs the
    // server more in first writes than the reply costs on the socket.
    bool keepSegments = true;
    // Called before each band of a copy is asked for, with the band's
    // number (0 the top one): a test changes the window there.
    std::function<void(int band)> beforeBand = {};
  };

  XcbWindowPictures(XcbConnection& connection, Options options);
  ~XcbWindowPictures() override;

  WindowDC GetDC(HWND window) override;
  bool GetClientRect(HWND window, RECT& rect) override;
  bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy, int sw, int sh,
                  std::uint32_t rop) override;
  bool OwnAlpha(WindowDC& src) override;

  // Copies `window`'s client area pixel for pixel into a picture of its
  // size, and says why when there is none, from what the copy read itself.
  WindowGrabResult GrabClientArea(HWND window);

  bool CompositeInUse() const { return composite_; }

  // Keeps `topLevel`, a child of its root that no one keeps off the screen
  // yet, so for the lifetime of this object and reads it from its pixmap.
  // `watch`, made just before, is told to forget what the redirection
  // itself painted. False when the server refused.
  bool KeepOffScreen(std::uint32_t topLevel, DrawingWatch* watch);
  // Reads `topLevel` from the pixmap someone else keeps for it.
  void ReadOffScreen(std::uint32_t topLevel) { offScreen_.insert(topLevel); }
  bool SharedMemoryInUse() const { return sharedMemory_; }
  // Shared segments attached to the server and not yet detached: the ring
  // of bands and the pictures' memory still alive.
  std::size_t AttachedSegments() const { return shm_ ? shm_->Attached() : 0; }
  // Contexts given out and not yet released.
  int OpenContexts() const { return openContexts_; }

 protected:
  void ReleaseDC(HWND window, WindowDC& dc) noexcept override;

 private:
  // The facts of a window with contexts open, read at their first use.
  struct Context {
    int open = 0;
    bool read = false;
    std::optional<WindowFacts> facts;
  };

  std::uint32_t Resolve(HWND window) const;
  std::optional<WindowFacts> FactsFor(std::uint32_t window);
  const PixelDecoder& DecoderFor(std::uint32_t visual);
  // Whether a copy of this window reads its top-level's off-screen pixmap
  // (else the window as the screen shows it).
  bool ReadsFromPixmap(const WindowFacts& facts) const;
  // StretchBlt's copy, once its arguments are known to be sound.
  bool Copy(Bitmap32& dest, int dx, int dy, int dw, int dh, PixelArea destArea, HWND source, int sx, int sy, int sw,
            int sh);
  // Hands every row of `source` (window pixels) to `sink`, 0 where the window
  // cannot be read. False when a read broke off.
  bool ReadWindowArea(std::uint32_t window, const WindowFacts& facts, PixelArea source, RowSink& sink,
                      StillAsBegun& still);
  bool ReadShared(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                  const RowTarget& target, StillAsBegun& still);
  bool ReadPlain(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                 const RowTarget& target, StillAsBegun& still);
  bool ReadInPlace(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder,
                   const SharedRows& rows, int firstRow, StillAsBegun& still);
  // The whole picture in one GetImage, whose reply the sink takes as the
  // picture's memory.
  bool ReadAdopted(std::uint32_t drawable, PixelArea area, int depth, const PixelDecoder& decoder, RowSink& sink,
                   StillAsBegun& still);
  // The Render copy from the pixmap `drawable`, being named by the request
  // `named`, into the rows; nullopt when it cannot be made for this visual
  // or the pixmap could not be named (the caller reads by GetImage then).
  // `wasNamed` gets the naming's outcome once this has read it.
  std::optional<bool> RenderInPlace(std::uint32_t drawable, PixelArea area, std::uint32_t visual,
                                    const SharedRows& rows, int firstRow, StillAsBegun& still, xcb_void_cookie_t named,
                                    std::optional<bool>& wasNamed);
  // Render's picture format for `visual`, 0 when it has none; the opaque
  // ARGB format comes with it.
  std::uint32_t RenderFormatFor(std::uint32_t visual);
  // The segment that `dest`'s memory is, made one if `area` covers the whole
  // bitmap; null where the server cannot write the rows of `area` in place.
  const ShmSegment* SharedDestination(Bitmap32& dest, PixelArea area);
  bool EnsureSegment(std::size_t bytes);
  // Waits for the program of the window of `facts` where the desktop's
  // redirection has just shown it parts to draw that the copy reads.
  void AwaitRedraw(const WindowFacts& facts);
  void BeforeBand(int band) const;

  static PixelArea Intersect(PixelArea a, PixelArea b);
  static void Fill(Bitmap32& dest, PixelArea area, std::uint32_t value);

  XcbConnection& connection_;
  xcb_connection_t* c_;
  bool composite_ = false;
  std::vector<std::uint32_t> redirectedRoots_;
  std::vector<std::uint32_t> redirectedWindows_;  // by KeepOffScreen
  std::unordered_set<std::uint32_t> offScreen_;   // read from their pixmaps
  // Top-level windows whose programs were shown parts to draw by the
  // desktop's redirection, until they have drawn them or the time is up.
  std::unordered_map<std::uint32_t, std::unique_ptr<DrawingWatch>> redrawing_;
  std::chrono::steady_clock::time_point redrawEnd_{};
  bool sharedMemory_ = false;
  bool keepSegments_;
  std::size_t bandBytes_;
  std::function<void(int band)> beforeBand_;
  std::shared_ptr<ShmAttachments> shm_;
  bool sharedPixmaps_ = false;  // MIT-SHM pixmaps and Render both there
  bool renderFormatsRead_ = false;
  std::uint32_t argbFormat_ = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> renderFormats_;  // visual to picture format
  std::unique_ptr<ShmSegment> segment_;
  std::unordered_map<std::uint32_t, std::optional<PixelDecoder>> decoders_;
  std::unordered_map<std::uint32_t, Context> contexts_;
  int openContexts_ = 0;
  // The last copy that failed found its window gone (else changed).
  bool copyFoundGone_ = false;
};

}  // namespace vitrine
