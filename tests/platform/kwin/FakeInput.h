#pragma once

// A person's hand on KWin's own pointer, for what only KWin hears (its
// window pick): presses through KWin's fake input protocol
// (org_kde_kwin_fake_input), which KWin grants a program by a desktop
// entry (scripts/with-kwin --input).

namespace vitrine::testing {

// Moves KWin's pointer to (x, y), screen pixels, and clicks the left
// button there; returns once KWin has the requests (a round trip). False
// when KWin offers no fake input to this program.
bool KWinClickAt(int x, int y);

}  // namespace vitrine::testing
