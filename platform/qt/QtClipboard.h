#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <memory>

#include "platform/desktop/Clipboard.h"

namespace vitrine {

// The system clipboard as Qt serves it. On X11 Qt answers other clients'
// requests from its own event loop (large pictures in increments), so the
// picture stays on offer while the program runs; at exit Qt hands it to a
// clipboard manager if one runs. The picture is offered as image/png alone,
// encoded when first asked for. Needs the application object from the first
// use on.
std::unique_ptr<Clipboard> MakeQtClipboard();

class SelectionRequestGuard;

// Installs `guard` (platform/qt/xcb/FormLibraryX11.h) on the form library's
// X11 connection and tells it of every change of the clipboard's content,
// through the one error guard. Once the application object exists.
void InstallSelectionRequestGuard(SelectionRequestGuard& guard);

}  // namespace vitrine
