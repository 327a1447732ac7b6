#pragma once

namespace vitrine {

// Tells, from the program's focus changes, when the main window becomes the
// program's active window: the moments FormActivate runs. Plain logic over
// the facts the form library reports, so it can be tested alone.
//
// Activation is the main window coming on screen for the first time (the
// focus may never follow: no window manager, or one that gives it
// elsewhere), the main window taking the focus for the first time or from
// another window of the program (not back from another program), and the
// closing of a modal window of the program's own. Windows that open over the
// main window without taking its activation (menus, tips, the platform's own
// dialogs such as the error box and the save dialog) change nothing.
class ActivationTracker {
 public:
  // Who has the focus now.
  enum class Focus {
    Nobody,      // another program
    MainWindow,  // the main window
    OwnWindow,   // another window of the program
    PopupOrTip,  // a menu or a tip over a window of the program
  };

  // The focus moved; `platformDialogOpen` while an error box or the save
  // dialog is open. True when the main window is activated.
  bool FocusChanged(Focus focus, bool platformDialogOpen);

  // The main window is on screen for the first time. True unless a focus
  // that came first has activated it already; the focus that follows is
  // then no new activation.
  bool Shown();

  // A modal window has closed and the main window takes input again,
  // whether or not the window manager moves the focus back to it; the focus
  // that may follow is then no new activation. True when the main window is
  // activated: not when what closed was an error box or the save dialog.
  bool Unblocked(bool platformDialogOpen);

 private:
  // Whether the program's window that had the focus last is the main
  // window. The focus going to another program leaves it as it was, so that
  // coming back is no activation.
  bool mainHadFocus_ = false;
  bool everActivated_ = false;
};

}  // namespace vitrine
