#pragma once

#include <string>

namespace vitrine {

class TChooseForm;

// Tells the user something about the desktop itself (KWin refusing its
// window pictures), as the desktop says it at most once a run: one line on
// standard error, and in status panel 1, with the whole sentence as the
// panel's tip. Panel 1 is the lens size's, which the lens writes again
// while it is shown; the notice comes with a failed grab, after which the
// lens is off. Panel 0's caption of the selection is left alone.
void ShowDesktopNotice(TChooseForm& form, const std::string& sentence);

}  // namespace vitrine
