#pragma once

#include "platform/x11/BackendOnly.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/desktop/WindowPictures.h"
#include "platform/x11/PixelFormat.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/XcbConnection.h"

struct xcb_connection_t;

namespace vitrine {

// Client-area pictures read from the X server.
//
// A window's own content, also where other windows cover it or where it
// lies off the screen, is read from its top-level window's off-screen
// pixmap (Composite). So that such a pixmap exists and holds what the
// client drew, every child of the root is kept redirected (automatically:
// the server still paints the screen itself) for the lifetime of this
// object. Redirecting only at the moment of a grab would give a pixmap that
// is empty or shows what was on the screen until the client repaints, and
// when that happens cannot be known. A compositing manager's own (manual)
// redirection coexists with ours. Without Composite, or where the pixmap
// cannot be named, the window is read as the screen shows it and the parts
// off the screen stay 0.
//
// Pixels are read through MIT-SHM into one segment reused between grabs,
// in bands, so that the server fills the next bands while the previous ones
// are converted; plain GetImage in bands otherwise.
class XcbWindowPictures final : public WindowPictures {
 public:
  struct Options {
    bool composite = true;     // use Composite when the server has it
    bool sharedMemory = true;  // use MIT-SHM when the server has it
  };

  XcbWindowPictures(XcbConnection& connection, Options options);
  ~XcbWindowPictures() override;

  WindowDC GetDC(HWND window) override;
  bool GetClientRect(HWND window, RECT& rect) override;
  bool StretchBlt(Bitmap32& dest, int dx, int dy, int dw, int dh, WindowDC& src, int sx, int sy, int sw, int sh,
                  std::uint32_t rop) override;

  bool CompositeInUse() const { return !redirectedRoots_.empty(); }
  bool SharedMemoryInUse() const { return sharedMemory_; }
  // Contexts given out and not yet released.
  int OpenContexts() const { return openContexts_; }

 protected:
  void ReleaseDC(HWND window, WindowDC& dc) noexcept override;

 private:
  struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
  };
  struct Facts;
  struct Lineage {
    std::uint32_t root = 0;
    std::vector<std::uint32_t> windows;  // the window, its parent, ... up to the root's child
  };

  std::uint32_t Resolve(HWND window) const;
  std::optional<Lineage> Ancestors(std::uint32_t window);
  bool Iconic(const Lineage& lineage);
  std::optional<Facts> ReadFacts(std::uint32_t window);
  const PixelDecoder& DecoderFor(std::uint32_t visual);
  // StretchBlt's copy, once its arguments are known to be sound.
  bool Copy(Bitmap32& dest, int dx, int dy, int dw, int dh, Area destArea, HWND source, int sx, int sy, int sw, int sh);
  bool ReadWindowArea(std::uint32_t window, Area source, Bitmap32& dest, int destX, int destY);
  bool ReadDrawable(std::uint32_t drawable, Area area, int depth, const PixelDecoder& decoder, Bitmap32& dest,
                    int destX, int destY);
  bool ReadShared(std::uint32_t drawable, Area area, int depth, const PixelDecoder& decoder, Bitmap32& dest, int destX,
                  int destY);
  bool ReadPlain(std::uint32_t drawable, Area area, int depth, const PixelDecoder& decoder, Bitmap32& dest, int destX,
                 int destY);
  bool EnsureSegment(std::size_t bytes);

  static Area Intersect(Area a, Area b);
  static void Fill(Bitmap32& dest, Area area, std::uint32_t value);
  // Fills the part of `whole` outside `inner`, which lies inside `whole`.
  static void FillAround(Bitmap32& dest, Area whole, Area inner, std::uint32_t value);

  XcbConnection& connection_;
  xcb_connection_t* c_;
  std::vector<std::uint32_t> redirectedRoots_;
  bool sharedMemory_ = false;
  std::size_t bandBytes_;
  std::unique_ptr<ShmSegment> segment_;
  std::unordered_map<std::uint32_t, std::optional<PixelDecoder>> decoders_;
  int openContexts_ = 0;
};

// Client-area pictures over the X server of `connection`, which must outlive
// the result.
std::unique_ptr<WindowPictures> OpenWindowPictures(XcbConnection& connection);

}  // namespace vitrine
