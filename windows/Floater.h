#pragma once

#include <QPointer>
#include <QWidget>

#include "grab/ZeroSizeNotice.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/Desktop.h"
#include "platform/imageview/GrabTarget.h"
#include "platform/qt/Application.h"

class QFrame;

namespace vitrine {

class Panel;
class TImage;

// The floating preview: a small window without border or title bar, above
// the windows of all programs, showing a live picture of the window chosen
// in the main window's tree. It never takes activation or the keyboard
// focus; it is dragged by its caption strip; while another program is the
// active one it shows the inactive title colours, may be covered and takes
// no mouse input.
class TFloatingForm final : public QWidget {
  Q_OBJECT

 public:
  // Shows itself at once. `owner` destroys it at the latest; `desktop` is
  // told that the window never takes the focus, and must outlive it.
  TFloatingForm(QWidget& owner, Desktop& desktop);
  // Takes its hooks out of the application's activation events again.
  ~TFloatingForm() override;

  // The last press on the caption strip, in the strip's coordinates.
  int DragX = 0;
  int DragY = 0;
  // The application's handlers installed when the preview was made.
  TNotifyEvent SavedAppDeactivate;
  TNotifyEvent SavedAppActivate;

  // Controls, named as in the form designer. Owned by the window.
  Panel* CaptionPanel;
  Panel* Panel2;
  Panel* Panel4;
  Panel* Panel3;
  Panel* Panel1;
  QFrame* Bevel1;
  TImage* Image1;

  void FormCreate();
  void FloaterAppDeactivate(QObject* sender);
  void FloaterAppActivate(QObject* sender);
  // X, Y in the strip's coordinates.
  void CaptionPanelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  void CaptionPanelMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();

  Desktop& desktop_;
  // Where the last move put the window (screen pixels), ahead of the
  // window system's word on it.
  QPoint placed_;
};

// The "Floating Image" command: the first use makes the preview (shown,
// with an empty picture), later ones hide and show it in turn.
void ViewFloatingForm(QPointer<TFloatingForm>& floatingForm, QWidget& owner, Desktop& desktop);

// The live picture: while a preview exists, shown or hidden, grabs `window`
// into its image, stretched to the area inside the red frame. A zero-size
// window shows `notice` and empties `mainView` as any grab does.
void ShowInFloatingForm(TFloatingForm* floatingForm, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice,
                        GrabTarget& mainView);

// Destroys the preview, if there is one.
void DestroyFloatingForm(QPointer<TFloatingForm>& floatingForm);

}  // namespace vitrine
