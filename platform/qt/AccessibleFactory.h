#pragma once

namespace vitrine {

// Lets assistive technology reach the controls Qt has no interface for
// (the tree view, the status bar, the image view). Safe to call more than once.
void InstallAccessibleFactory();

}  // namespace vitrine
