#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <string>

class QAction;
class QWidget;

namespace vitrine {

// A command the desktop cannot carry out keeps its place, disabled, and
// says why: `reason` becomes its tool tip (shown in its menus too) and its
// status text.
void ShowAbsent(QAction& command, const std::string& reason);
void ShowAbsent(QWidget& command, const std::string& reason);

}  // namespace vitrine
