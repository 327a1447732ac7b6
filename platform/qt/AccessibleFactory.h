#pragma once

#include "platform/qt/FormLibraryOnly.h"

namespace vitrine {

// Lets assistive technology reach the controls Qt has no interface for
// (the tree view, the status bar, the image view) and the notices. Safe to
// call more than once.
void InstallAccessibleFactory();

}  // namespace vitrine
