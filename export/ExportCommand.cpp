#include "export/ExportCommand.h"

#include "export/ExportFailures.h"

namespace vitrine {

void CopyBitmapToClipboard(Clipboard& clipboard, const Bitmap32& picture) {
  if (!clipboard.PlacePicture(picture)) throw Exception(std::string(kCannotOpenClipboard));
}

const Bitmap32& ExportCommand::Picture(ExportPicture picture) const {
  return picture == ExportPicture::Full ? parts_.fullImage() : parts_.partialImage();
}

void ExportCommand::Save(PictureFormat format, ExportPicture picture) {
  const PictureFileFormat& file = FileFormat(format);
  SaveDialog1.DefaultExt = std::string(file.defaultExtension);
  SaveDialog1.Filter = std::string(file.dialogFilter);
  Picture(picture);  // raises for a partial image that could not be made
  if (!parts_.dialog.Execute(SaveDialog1)) return;
  // Each writer records of these what its format holds.
  const PictureOptions options{.keepAlpha = picture == ExportPicture::Full && parts_.fullImageHasAlpha(),
                               .dotsPerInch = parts_.dotsPerInch()};
  file.write(SaveDialog1.FileName, Picture(picture), options);
}

void ExportCommand::CopyToClipboard(ExportPicture picture) {
  CopyBitmapToClipboard(parts_.clipboard, Picture(picture));
}

}  // namespace vitrine
