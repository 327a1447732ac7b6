#pragma once

#include <string>
#include <utility>

#include "export/PngWriter.h"
#include "platform/base/Bitmap32.h"

namespace vitrine {

// What a picture dragged out of the program offers the drop target: the PNG
// stream itself, and a file holding the same stream.
struct DraggedPicture {
  EncodedPng png;
  // Absolute path of the file; empty when none could be made.
  std::string file;
};

// The picture dragged out of the image view, as a PNG and as a PNG file in
// the user's runtime folder. Each drag makes a file of its own, so a drop
// target still reading the last one never sees it change; the file of the
// drag before goes when the next one is made, the last one with this
// object.
class DragOut {
 public:
  // `runtimeFolder`: an absolute path (XDG_RUNTIME_DIR); empty or relative
  // for none, and then only the stream is offered.
  explicit DragOut(std::string runtimeFolder) : folder_(std::move(runtimeFolder)) {}
  DragOut(const DragOut&) = delete;
  DragOut& operator=(const DragOut&) = delete;
  ~DragOut();

  // Encodes `picture` as EncodePng does (RGBA when `keepAlpha`) and writes
  // it to a new file "vitrine-XXXXXX.png" of the runtime folder, made
  // exclusively (never an existing name or a link's target), readable and
  // writable by the user alone. Raises as EncodePng; a file that cannot be
  // made or written leaves `file` empty.
  DraggedPicture Prepare(const Bitmap32& picture, double dotsPerInch, bool keepAlpha);

 private:
  void RemoveLast() noexcept;

  std::string folder_;
  std::string last_;
};

}  // namespace vitrine
