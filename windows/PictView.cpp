#include "windows/PictView.h"

#include <QHBoxLayout>

#include "platform/qt/Connect.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/Panel.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/VclColors.h"
#include "platform/qt/VclFont.h"

namespace vitrine {

TViewerForm* ViewerForm = nullptr;

namespace {

// Design geometry at 120 dpi: the view 1024 x 630 beside the 116 wide
// panel; the frame around it is the window manager's.
constexpr int kLeft = 379;
constexpr int kTop = 232;
constexpr int kClientWidth = 1024 + 116;
constexpr int kClientHeight = 630;

}  // namespace

TViewerForm::TViewerForm()
    : TModalForm(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ViewerForm"));
  setWindowTitle(QStringLiteral("ViewerForm"));
  const DpiScale s = DpiScale::ForScreen();
  setFont(VclFont(QStringLiteral("MS Shell Dlg 2"), -13, fsNone, s));
  SetVclColors(*this, clBtnFace, clWindowText);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  ImgView321 = new TImgView32(this);
  ImgView321->setObjectName(QStringLiteral("ImgView321"));
  // The view fills the window's lower right corner: the corner square is
  // the window's size grip.
  ImgView321->SetCornerGrip(true);
  Panel1 = new Panel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(s(116));
  row->addWidget(ImgView321, 1);
  row->addWidget(Panel1, 0);

  // Not docked: it keeps its place and size when the window is resized.
  rgScaleMode = new RadioGroup(Panel1);
  rgScaleMode->setObjectName(QStringLiteral("rgScaleMode"));
  rgScaleMode->setTitle(QStringLiteral("ScaleMode"));
  rgScaleMode->setFont(VclFont(QStringLiteral("Tahoma"), -17, fsBold, s));
  SetVclTextColor(*rgScaleMode, clWindowText);
  rgScaleMode->SetItems(
      {QStringLiteral("Normal"), QStringLiteral("Stretch"), QStringLiteral("Scale"), QStringLiteral("Resize")});
  rgScaleMode->SetItemIndex(0);
  rgScaleMode->setGeometry(s(4), s(1), s(105), s(288));
  Connect(rgScaleMode, &RadioGroup::Click, this, [this] { rgScaleModeClick(); });

  resize(s(kClientWidth), s(kClientHeight));
  move(s(kLeft), s(kTop));
}

void TViewerForm::rgScaleModeClick() { ApplyScaleModeChoice(scaleModes_, rgScaleMode->ItemIndex(), *ImgView321); }

void ShowViewer(const TImgView32& view) {
  ShowModalOnce(
      ViewerForm, [] { return std::make_unique<TViewerForm>(); },
      [&view](TViewerForm& viewer) {
        viewer.ImgView321->SetBitmap(view.Bitmap());
        viewer.rgScaleModeClick();
      });
}

}  // namespace vitrine
