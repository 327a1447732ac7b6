#pragma once

#include <functional>
#include <string>
#include <utility>

#include "export/PictureFile.h"
#include "platform/base/Bitmap32.h"
#include "platform/desktop/Clipboard.h"
#include "platform/dialogs/SaveDialog.h"

namespace vitrine {

// The two pictures the commands take out of the program.
enum class ExportPicture {
  Full,     // the main image view's bitmap
  Partial,  // the lens content, AreaBitmap
};

// Replaces the clipboard's content by `picture`; an empty picture empties
// it. Raises a plain failure ("Cannot open clipboard") when the clipboard
// cannot be taken, leaving it as it was.
void CopyBitmapToClipboard(Clipboard& clipboard, const Bitmap32& picture);

// What the save and clipboard commands work on.
struct ExportCommandParts {
  SaveDialog& dialog;
  Clipboard& clipboard;
  // The full and the partial image, read when a command writes them (after
  // the save dialog has closed). The partial image may raise instead, when
  // it could not be made; a save then says so before it asks for a name.
  std::function<const Bitmap32&()> fullImage;
  std::function<const Bitmap32&()> partialImage;
  // The screen's resolution in dots per inch, for the files that record
  // one (PNG); read when a command writes them.
  std::function<double()> dotsPerInch = [] { return 0.0; };
  // Whether the full image's fourth byte is its window's own alpha (a
  // window of depth 32), which a PNG then keeps; read with the picture.
  std::function<bool()> fullImageHasAlpha = [] { return false; };
};

// The save and clipboard commands of the main window, and what the one save
// dialog they share remembers for the run. The format follows the command,
// never the file name. Failures are raised for the error box.
class ExportCommand {
 public:
  explicit ExportCommand(ExportCommandParts parts) : parts_(std::move(parts)) {}

  // Every save command: sets the dialog's DefaultExt and Filter to those of
  // `format` (FileFormat), asks for a name and writes `picture` there in
  // that format. A PNG of the full image keeps a window's own alpha (RGBA);
  // the partial one is opaque (RGB).
  void Save(PictureFormat format, ExportPicture picture);
  // "To BMP" (full) and "Partial BMP" (partial).
  void SaveAsBmp(ExportPicture picture) { Save(PictureFormat::Bmp, picture); }
  // "To JPG" (true) and "Partial JPG" (false).
  void SaveAsJpeg(bool full) { Save(PictureFormat::Jpeg, full ? ExportPicture::Full : ExportPicture::Partial); }
  // "To PNG" (full) and "Partial PNG" (partial).
  void SaveAsPng(ExportPicture picture) { Save(PictureFormat::Png, picture); }
  // "Clip Board" and "Send To ClipBoard" (full), "Partial To ClipBoard".
  void CopyToClipboard(ExportPicture picture);

  // The save dialog's properties: the BMP settings until the first save,
  // then the last accepted path and filter position.
  SaveDialogProperties SaveDialog1{.DefaultExt = std::string(FileFormat(PictureFormat::Bmp).defaultExtension),
                                   .Filter = std::string(FileFormat(PictureFormat::Bmp).dialogFilter),
                                   .FileName = {},
                                   .FilterIndex = 1};

 private:
  const Bitmap32& Picture(ExportPicture picture) const;

  ExportCommandParts parts_;
};

}  // namespace vitrine
