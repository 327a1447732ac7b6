#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <cstddef>
#include <string>

class QWidget;

namespace vitrine {

// Drags a picture out of `source` by the platform's drag and drop: offers
// the `size` bytes at `png` as "image/png" and, when `file` is not empty,
// "text/uri-list" naming that file. The drop target may copy either.
// Returns once the drop is done or cancelled; the bytes are copied first.
void DragPictureOut(QWidget& source, const unsigned char* png, std::size_t size, const std::string& file);

}  // namespace vitrine
