#pragma once

#include <string>

#include "platform/base/Bitmap32.h"

namespace vitrine {

// Writes `picture` as PNG into a file of a name no file has yet, made only
// for it: `stem` + ".png", or when that is taken `stem` + "-1.png",
// "-2.png" and on. An existing file is never touched, whatever it is (a
// link, a pipe), and a save that runs at the same moment cannot take the
// same name: each name is created exclusively. The picture is encoded
// first, so the file appears with its content on the way. Returns the
// name written (`stem`'s folder included). Raises as EncodePng,
// CreateFailure when no name can be created, the space failure as
// ReplacingFile does, and EWriteError ("Cannot write file "<absolute
// path>". <reason>") for another refused write, which leaves no file.
std::string WriteNewPngFile(const std::string& stem, const Bitmap32& picture, double dotsPerInch,
                            bool keepAlpha = false);

}  // namespace vitrine
