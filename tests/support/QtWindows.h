#pragma once

// The widget tests' windows under the window manager of the test's X
// server.

class QWidget;

namespace vitrine::testing {

class TestClient;

// How long the window manager may take to move the focus before a test
// gives up, in milliseconds.
inline constexpr int kFocusBoundMs = 20000;
// How long the window manager and the server may take to tell Qt where a
// window it moved, resized or mapped now is, in milliseconds.
inline constexpr int kPlaceBoundMs = 20000;

// A round trip on Qt's own connection to the X server: what Qt has asked of
// the server so far (a window shown, a window destroyed) is done.
void SyncQt();

// Lets Qt meet the server's clock now, as a person's key or click would:
// a property change on `window` (a shown top-level widget), waited for
// until Qt has handled its notice. Qt stamps what it asks of the server
// (a selection taken) with the last time it met; a client that took the
// clipboard after that would otherwise keep it.
void CatchUpQtTime(QWidget& window);

// Has the window manager activate `window`, a shown top-level widget, as
// the user's click on its task bar entry would, and waits until Qt has had
// the focus. False, and the test fails, after kFocusBoundMs.
bool Activate(QWidget& window, TestClient& client);

// Run after each widget test (see QtTestMain.cpp): Qt's requests are done
// and the window manager has taken down the frames of the windows the test
// destroyed, so that the next test meets a settled desktop.
void SettleDesktop();

}  // namespace vitrine::testing
