#include "export/ExportCommand.h"

#include "export/BmpWriter.h"
#include "export/ExportFailures.h"
#include "export/JpegWriter.h"
#include "export/PngWriter.h"

namespace vitrine {

void CopyBitmapToClipboard(Clipboard& clipboard, const Bitmap32& picture) {
  if (!clipboard.PlacePicture(picture)) throw Exception(std::string(kCannotOpenClipboard));
}

const Bitmap32& ExportCommand::Picture(ExportPicture picture) const {
  return picture == ExportPicture::Full ? parts_.fullImage() : parts_.partialImage();
}

void ExportCommand::SaveAsBmp(ExportPicture picture) {
  SaveDialog1.DefaultExt = "bmp";
  SaveDialog1.Filter = kBmpFilter;
  Picture(picture);  // raises for a partial image that could not be made
  if (!parts_.dialog.Execute(SaveDialog1)) return;
  WriteBmpFile(SaveDialog1.FileName, Picture(picture));
}

void ExportCommand::SaveAsJpeg(bool full) {
  SaveDialog1.Filter = kJpegFilter;
  SaveDialog1.DefaultExt = "jpg";
  Picture(full ? ExportPicture::Full : ExportPicture::Partial);  // as above
  if (!parts_.dialog.Execute(SaveDialog1)) return;
  const Bitmap32& picture = Picture(full ? ExportPicture::Full : ExportPicture::Partial);
  WriteJpegFile(SaveDialog1.FileName, picture);
}

void ExportCommand::SaveAsPng(ExportPicture picture) {
  SaveDialog1.Filter = kPngFilter;
  SaveDialog1.DefaultExt = "png";
  Picture(picture);  // as above
  if (!parts_.dialog.Execute(SaveDialog1)) return;
  const bool keepAlpha = picture == ExportPicture::Full && parts_.fullImageHasAlpha();
  WritePngFile(SaveDialog1.FileName, Picture(picture), parts_.dotsPerInch(), keepAlpha);
}

void ExportCommand::CopyToClipboard(ExportPicture picture) {
  CopyBitmapToClipboard(parts_.clipboard, Picture(picture));
}

}  // namespace vitrine
