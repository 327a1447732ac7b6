#pragma once

#include <QPixmap>

namespace vitrine {

// The pictures on the main window's buttons, drawn rather than loaded so the
// program carries no image files.
enum class Glyph { Grab, ClipBoard, Viewer, Expand, Collapse, Crosshair };

// A glyph `sizePx` screen pixels square, transparent around the drawing.
QPixmap DrawGlyph(Glyph glyph, int sizePx);

}  // namespace vitrine
