#pragma once

#include "grab/ScaleModes.h"
#include "platform/qt/ModalForm.h"

namespace vitrine {

class Panel;
class RadioGroup;
class TImgView32;

// The picture viewer: a large, resizable modal window showing its own copy
// of the main view's picture with its own choice of scale mode. Nothing
// done in it reaches the main window.
class TViewerForm final : public TModalForm {
  Q_OBJECT

 public:
  TViewerForm();

  // Controls, named as in the form designer. Owned by the window.
  TImgView32* ImgView321;
  Panel* Panel1;
  RadioGroup* rgScaleMode;

  // Sets the mode of the chosen item on the view; lives as long as the
  // viewer.
  void rgScaleModeClick();

 private:
  ScaleModeTable scaleModes_;
};

// The viewer that is open, null while none is.
extern TViewerForm* ViewerForm;

// Opens the viewer on a copy of `view`'s picture (the bitmap, not the
// layers over it), in "Normal", and returns once it has been closed and
// destroyed; at once while a viewer is open.
void ShowViewer(const TImgView32& view);

}  // namespace vitrine
