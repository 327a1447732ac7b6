#include "app/Main.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>

#include "app/FileVersion.h"
#include "app/FollowDesktop.h"
#include "app/StatusPanelFit.h"
#include "export/DragOut.h"
#include "grab/GrabCommand.h"
#include "grab/ImageAreaLens.h"
#include "grab/PixelReadout.h"
#include "inventory/HandleText.h"
#include "inventory/WindowFinder.h"
#include "inventory/WindowTreeNodes.h"
#include "platform/qt/Application.h"
#include "platform/qt/BalloonHint.h"
#include "platform/qt/Connect.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/PictureDrag.h"
#include "platform/qt/PointerReadout.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/RealSpinEdit.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "platform/qt/WindowPickDriver.h"
#include "platform/version/ExecutablePath.h"
#include "windows/About.h"
#include "windows/FindWindow.h"
#include "windows/Floater.h"
#include "windows/HelpRouter.h"
#include "windows/PictView.h"
#include "windows/WatchEvents.h"
#include "windows/WindowDetails.h"

namespace vitrine {

Bitmap32* AreaBitmap = nullptr;
QString HelpFile;
TChooseForm* ChooseForm = nullptr;

namespace {

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

TChooseForm::TChooseForm(Desktop& desktop, QWidget* parent) : QMainWindow(parent), desktop_(desktop) {
  setObjectName(QStringLiteral("ChooseForm"));
  ChooseForm = this;
  // System menu and close button only; the frame stays resizable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Choose a window from  LIST"));
  // The native window first, and the manager asked for its frame now: it
  // answers while the controls are built, before the first show places
  // the window by it.
  desktop_.Hints().AskFrameExtents(static_cast<HWND>(winId()));
  CreateControls();
  CreateMenus();
  SizeToDesign();
  notice_ = std::make_unique<Label6Notice>(*Label6);
  lens_ = std::make_unique<ImageAreaLens>(ImageAreaLensParts{
      .view = *ImgView321,
      .zoom = [this] { return RxSpinEdit1->value(); },
      .showSize = [this](const std::string& text) { StatusBar1->SetPanelText(1, Text(text)); },
  });
  PointerReadout1 = new PointerReadout(ImgView321);
  PointerReadout1->setObjectName(QStringLiteral("PointerReadout1"));
  readout_ = std::make_unique<PixelReadout>(PixelReadoutParts{
      .layout = [this]() -> const ImageViewLayout& { return ImgView321->Layout(); },
      .picture = [this]() -> const Bitmap32& { return ImgView321->Bitmap(); },
      .lens = [this] { return lens_->Painted(); },
      .ownAlpha = [this] { return ImgView321->OwnAlpha(); },
      .show =
          [this](const std::optional<std::string>& text) {
            if (text) {
              PointerReadout1->ShowText(Text(*text));
            } else {
              PointerReadout1->hide();
            }
          },
      .copyText = [](const std::string& text) { QGuiApplication::clipboard()->setText(Text(text)); },
  });
  CopyColour1 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
  CopyColour1->setObjectName(QStringLiteral("CopyColour1"));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  dragOut_ = std::make_unique<DragOut>(runtime != nullptr ? runtime : "");
  Export = std::make_unique<ExportCommand>(ExportCommandParts{
      .dialog = SaveDialog1,
      .clipboard = desktop_.SystemClipboard(),
      .fullImage = [this]() -> const Bitmap32& { return ImgView321->Bitmap(); },
      .partialImage = [this]() -> const Bitmap32& { return lens_->PartialImage(); },
      .dotsPerInch = [this] { return desktop_.Windows().ScreenDotsPerInch(); },
      .fullImageHasAlpha = [this] { return ImgView321->OwnAlpha(); },
  });
  JvBalloonHint1 = new TJvBalloonHint(this);
  JvBalloonHint1->DefaultHeader = QStringLiteral("Vitrine");
  JvBalloonHint1->SetUseBalloonAsApplicationHint(true);
  HelpRouter1 = std::make_unique<THelpRouter>();
  BindHandlers();
  Connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) { FocusWindowChanged(window); });
  RunGuarded([this] { FormCreate(); });
}

TChooseForm::~TChooseForm() {
  Follow.reset();
  // The records go with the tree, through the deletion handler, while the
  // window is still whole.
  TreeView1->Items().Clear();
  TreeView1->Items().OnDeletion = nullptr;
  if (ChooseForm == this) ChooseForm = nullptr;
  if (lens_ && AreaBitmap == &lens_->AreaBitmap()) AreaBitmap = nullptr;
}

void TChooseForm::BindHandlers() {
  TreeView1->Items().OnDeletion = Guarded([this](TreeNodes::NodeId node) { TreeView1Deletion(node); });
  Connect(TreeView1, &TreeView::Change, this, [this](TreeNodes::NodeId node) { TreeView1Change(node); });
  Connect(TreeView1, &TreeView::Click, this, [this] { TreeView1Click(); });
  Connect(TreeView1, &TreeView::DblClick, this, [this] { TreeView1DblClick(); });
  for (QCheckBox* box : {Main, Chiled, Visible, Handls, Hex}) {
    Connect(box, &QCheckBox::clicked, this, [this] { VisibleClick(); });
  }
  Connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  Connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  Connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  Connect(cyBitBtn1, &GradientBitBtn::clicked, this, [this] { cyBitBtn1Click(); });
  Connect(cyBitBtn2, &GradientBitBtn::clicked, this, [this] { cyBitBtn2Click(); });
  Connect(cyBitBtn3, &GradientBitBtn::clicked, this, [this] { cyBitBtn3Click(); });
  Connect(rgScaleMode, &RadioGroup::Click, this, [this] { rgScaleModeClick(); });
  Connect(RxSpinEdit1, &QDoubleSpinBox::valueChanged, this, [this](double) { RxSpinEdit1Change(); });
  ImgView321->OnHover =
      Guarded([this](std::optional<ViewPoint> pixel, QPointF widgetPos) { ImgView321Hover(pixel, widgetPos); });
  Connect(CopyColour1, &QShortcut::activated, this, [this] { CopyColour1Activated(); });
  ImgView321->OnDragOut = Guarded([this] { ImgView321DragOut(); });
}

void TChooseForm::ImgView321Hover(std::optional<ViewPoint> pixel, QPointF widgetPos) {
  PointerReadout1->SetPointer(widgetPos);
  readout_->PointerAt(pixel);
}

void TChooseForm::CopyColour1Activated() { readout_->CopyColour(); }

void TChooseForm::ImgView321DragOut() {
  const DraggedPicture dragged =
      dragOut_->Prepare(ImgView321->Bitmap(), desktop_.Windows().ScreenDotsPerInch(), ImgView321->OwnAlpha());
  DragPictureOut(*ImgView321, dragged.png.data.get(), dragged.png.size, dragged.file);
}

TreeOptions TChooseForm::Options() const {
  TreeOptions options;
  options.Visible = Visible->isChecked();
  options.Handls = Handls->isChecked();
  options.Hex = Hex->isChecked();
  options.Main = Main->isChecked();
  options.Chiled = Chiled->isChecked();
  return options;
}

void TChooseForm::FormCreate() {
  HelpFile = QStringLiteral("Vitrine.chm");
  HelpRouter1->Helpfile = HelpFile;
  Application().HelpFile = HelpFile;
  AreaBitmap = &lens_->AreaBitmap();
  const std::string version = ReadFileVersion(OwnExecutablePath());
  setWindowTitle(windowTitle() + QStringLiteral("    Ver ") + Text(version));
}

void TChooseForm::FocusWindowChanged(QWindow* window) {
  using Focus = ActivationTracker::Focus;
  Focus focus = Focus::OwnWindow;
  if (window == nullptr) {
    focus = Focus::Nobody;
  } else if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) {
    focus = Focus::PopupOrTip;
  } else if (window == windowHandle()) {
    focus = Focus::MainWindow;
  } else if ((FindForm && window == FindForm->windowHandle()) ||
             (DetailsForm && window == DetailsForm->windowHandle()) ||
             (WatchForm && window == WatchForm->windowHandle())) {
    // The find box, the details window and the event watch work on the
    // tree as it stands: coming back from them must not rebuild it.
    focus = Focus::PopupOrTip;
  }
  if (activation_.FocusChanged(focus, PlatformDialogScope::AnyOpen())) FormActivate();
}

bool TChooseForm::event(QEvent* event) {
  // The error box's closing is no activation: after a failure the window
  // stays as the handler left it (and a failing rebuild cannot chain boxes).
  if (event->type() == QEvent::WindowUnblocked && activation_.Unblocked(PlatformDialogScope::AnyOpen())) {
    // The form library unblocks the window before it takes the modal window
    // off the screen: rebuild once it has, or the closed window is listed.
    Queue(this, [this] { FormActivate(); });
  }
  // The native window exists from the first show on; its exposure tells
  // when it is on screen.
  if (event->type() == QEvent::Show && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
    // Sent before the window is mapped.
    if (!placed_) {
      placed_ = true;
      PlaceOnScreen();
    }
  }
  return QMainWindow::event(event);
}

bool TChooseForm::eventFilter(QObject* watched, QEvent* event) {
  // On screen for the first time: the window is viewable now, so the
  // rebuild lists it too.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    if (placeByFrame_) {
      placeByFrame_ = false;
      const QRect outer = frameGeometry();
      const QRect inner = geometry();
      if (outer != inner) {
        CentreOnScreen(QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                outer.bottom() - inner.bottom()));
      }
    }
    if (activation_.Shown()) RunGuarded([this] { FormActivate(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TChooseForm::FormActivate() {
  Label4->clear();
  Label3->clear();
  Label6->hide();
  BuildWindowTree();
}

void TChooseForm::BuildWindowTree() {
  Label4->clear();
  Label3->clear();
  const auto own = static_cast<HWND>(winId());
  // While following, the watch reads the server afresh, so the walks after
  // this one start from the server's state too.
  const std::unique_ptr<WindowHierarchy> windows =
      Follow ? Follow->ReadDesktop() : desktop_.Windows().CaptureHierarchy(own);
  WindowTreeBuilder builder(*windows, [&desktop = desktop_](const std::vector<HWND>& listed) {
    return desktop.Windows().ReadIdentities(listed);
  });
  ShowTree(builder.BuildWindowTree(own, Options()));
  CurrentTop = builder.CurrentTop;
}

void TChooseForm::ShowTree(WindowTree tree) {
  tree_ = std::make_shared<const WindowTree>(std::move(tree));
  ShowWindowTree(*tree_, TreeView1->Items());
}

void TChooseForm::closeEvent(QCloseEvent* event) {
  RunGuarded([this] { FormClose(); });
  event->accept();
}

void TChooseForm::FormClose() { DestroyFloatingForm(FloatingForm); }

void TChooseForm::contextMenuEvent(QContextMenuEvent* event) {
  // Every control without a pop-up of its own passes its right click here.
  RunGuarded([&] { PopupMenu1->popup(event->globalPos()); });
  event->accept();
}

void TChooseForm::RefreshClick() { BuildWindowTree(); }

void TChooseForm::VisibleClick() { RefreshClick(); }

void TChooseForm::SpeedButton1Click() { TreeView1->FullExpand(); }

void TChooseForm::SpeedButton2Click() { TreeView1->FullCollapse(); }

void TChooseForm::Exit1Click() { close(); }

void TChooseForm::TreeView1Change(TreeNodes::NodeId) { TreeView1DblClick(); }

void TChooseForm::TreeView1Click() { TreeView1DblClick(); }

void TChooseForm::TreeView1DblClick() {
  const WindowTree::Row row = TreeView1->Selected();
  if (!Tree().Valid(row)) return;
  const WindowRow& window = Tree()[row];
  const HWND handle = window.handle;
  const HandleLabelTexts labels = HandleLabels(handle, window.name);
  Label4->setText(Text(labels.decimal));
  Label3->setText(Text(labels.hex));
  SelectedHandle = handle;
  StatusBar1->SetPanelText(0, Text(window.caption));
  FitStatusPanel();
  ShowInFloatingForm(FloatingForm, handle, desktop_.Pictures(), *notice_, *ImgView321);
  if (DetailsForm) DetailsForm->ShowWindow(handle);
}

void TChooseForm::FitStatusPanel() {
  const int verticalBorder = StatusBar1->GetBorders()[1];
  const QString text = StatusBar1->PanelText(0);
  const int textWidth = QFontMetrics(StatusBar1->font()).horizontalAdvance(text);
  const StatusPanelFit fit = FitStatusPanelWidth(textWidth, verticalBorder, StatusBar1->width());
  StatusBar1->SetTipText(0, fit.cut ? text : QString());
  StatusBar1->SetPanelWidth(0, fit.widthPx);
}

void TChooseForm::TreeView1Deletion(TreeNodes::NodeId node) { TreeView1->Items().TakeData(node).reset(); }

void TChooseForm::Label6Notice::Show() { label_.show(); }
void TChooseForm::Label6Notice::Hide() { label_.hide(); }

void TChooseForm::cyBitBtn1Click() {
  GrabCommand(GrabCommandParts{
      .selectedHandle = SelectedHandle,
      .mainView = *ImgView321,
      .pictures = desktop_.Pictures(),
      .notice = *notice_,
      .showNormal =
          [this] {
            rgScaleMode->SetItemIndex(0);
            rgScaleModeClick();
          },
      .renewLens = [this](bool pictureShown) { lens_->RenewLens(pictureShown); },
  });
}

void TChooseForm::Grab1Click() { cyBitBtn1Click(); }

void TChooseForm::rgScaleModeClick() { ApplyScaleModeChoice(scaleModes_, rgScaleMode->ItemIndex(), *ImgView321); }

void TChooseForm::oBMP1Click() { Export->SaveAsBmp(ExportPicture::Full); }
void TChooseForm::oJPG1Click() { Export->SaveAsJpeg(true); }
void TChooseForm::PartialBMP1Click() { Export->SaveAsBmp(ExportPicture::Partial); }
void TChooseForm::PartialJPG1Click() { Export->SaveAsJpeg(false); }
void TChooseForm::oPNG1Click() { Export->SaveAsPng(ExportPicture::Full); }
void TChooseForm::PartialPNG1Click() { Export->SaveAsPng(ExportPicture::Partial); }
void TChooseForm::cyBitBtn2Click() { Export->CopyToClipboard(ExportPicture::Full); }
void TChooseForm::SendToClipBoard1Click() { cyBitBtn2Click(); }
void TChooseForm::PartialToClipBoard1Click() { Export->CopyToClipboard(ExportPicture::Partial); }

void TChooseForm::RxSpinEdit1Change() { lens_->RxSpinEdit1Change(); }

void TChooseForm::ImageArea1Click() { lens_->ImageArea1Click(); }

Layer* TChooseForm::ActiveLayer() const { return lens_->ActiveLayer(); }
PositionedLayer* TChooseForm::AreaLayer() const { return lens_->AreaLayer(); }
RubberBandLayer* TChooseForm::RubberBand() const { return lens_->RubberBand(); }

void TChooseForm::ViewFloatingForm1Click() { ViewFloatingForm(FloatingForm, *this, desktop_); }
void TChooseForm::cyBitBtn3Click() { ShowViewer(*ImgView321); }
void TChooseForm::PictureViewer1Click() { cyBitBtn3Click(); }
void TChooseForm::About1Click() {
  ShowAboutBox([] { return ReadFileVersion(OwnExecutablePath()); });
}
void TChooseForm::Help1Click() { ShowHelpContents(*HelpRouter1); }

void TChooseForm::PickWindow1Click() {
  if (pick_ && pick_->Running()) return;
  // The outline stops at windows the tree lists, as the click will.
  ListedRule listed = [tree = tree_](HWND window) { return tree->RowOf(window) != WindowTree::kNoRow; };
  std::unique_ptr<WindowPick> pick = desktop_.Picker().BeginPick(static_cast<HWND>(winId()), std::move(listed));
  if (!pick) return;
  pick_ = std::make_unique<WindowPickDriver>(std::move(pick),
                                             Guarded([this](const PickResult& result) { PickFinished(result); }));
}

void TChooseForm::SpeedButton3Click() { PickWindow1Click(); }

bool TChooseForm::PickRunning() const { return pick_ && pick_->Running(); }

void TChooseForm::PickFinished(const PickResult& result) {
  // The driver goes once the event loop is back in its hands.
  if (pick_) pick_.release()->deleteLater();
  if (Follow) Follow->Release();
  if (result.outcome == PickOutcome::Failed) {
    StatusBar1->SetPanelText(0, QStringLiteral("Pick Window: the pointer is held by another program"));
    FitStatusPanel();
    return;
  }
  if (result.outcome != PickOutcome::Picked) return;
  const PickChoice choice = ChoosePicked(Tree(), result.picked);
  if (choice.handle == 0) return;
  if (choice.row == WindowTree::kNoRow) {
    ShowUnlisted(choice.handle);
    return;
  }
  const bool already = TreeView1->Selected() == choice.row;
  TreeView1->SetSelected(choice.row);
  // The row was selected already: the display runs again, as a click on it does.
  if (already) TreeView1Click();
}

void TChooseForm::ShowUnlisted(HWND window) {
  TreeView1->SetSelected(TreeNodes::kNone);
  // A window the desktop names (a native one of a KWin session) by that name.
  const WindowDetails details = desktop_.Windows().ReadDetails(window);
  const HandleLabelTexts labels = HandleLabels(window, details.name);
  Label4->setText(Text(labels.decimal));
  Label3->setText(Text(labels.hex));
  SelectedHandle = window;
  const std::string caption = NodeCaption(window, details.title, Options(), details.name);
  StatusBar1->SetPanelText(0, Text(caption) + QStringLiteral("  (not listed with the current tree options)"));
  FitStatusPanel();
  ShowInFloatingForm(FloatingForm, window, desktop_.Pictures(), *notice_, *ImgView321);
  if (DetailsForm) DetailsForm->ShowWindow(window);
}

void TChooseForm::FindWindow1Click() {
  if (!FindForm) FindForm = new TFindWindowForm(*this, *TreeView1, [this]() -> const WindowTree& { return Tree(); });
  FindForm->show();
  FindForm->raise();
  FindForm->activateWindow();
}

void TChooseForm::FollowDesktop1Click() {
  if (!FollowDesktop1->isChecked()) {
    Follow.reset();
    return;
  }
  Follow = std::make_unique<FollowDesktop>(FollowDesktop::Parts{
      .desktop = desktop_,
      .tree = *TreeView1,
      .shown = [this]() -> const WindowTree& { return Tree(); },
      .show = [this](WindowTree tree) { ShowTree(std::move(tree)); },
      .applicationWindow = [this] { return static_cast<HWND>(winId()); },
      .options = [this] { return Options(); },
      .selectionGone =
          [this] {
            Label4->clear();
            Label3->clear();
          },
      .walked = [this](HWND currentTop) { CurrentTop = currentTop; },
      .held = [this] { return PickRunning(); },
  });
  // A desktop that cannot tell of its changes leaves the item unticked.
  if (!Follow->Listening()) {
    Follow.reset();
    FollowDesktop1->setChecked(false);
  }
}

void TChooseForm::WindowDetails1Click() {
  if (!DetailsForm) {
    // A handle clicked in a property goes to its row, as a pick that found it would.
    DetailsForm = new TWindowDetailsForm(*this, desktop_, [this](HWND window) {
      const WindowTree::Row row = Tree().RowOf(window);
      if (row == WindowTree::kNoRow) {
        ShowUnlisted(window);
      } else if (TreeView1->Selected() != row) {
        TreeView1->SetSelected(row);
      }
    });
  }
  DetailsForm->ShowWindow(SelectedHandle);
  DetailsForm->show();
  DetailsForm->raise();
}

void TChooseForm::WatchEvents1Click() {
  if (!WatchForm) WatchForm = new TWatchEventsForm(*this, desktop_);
  WatchForm->Watch(SelectedHandle);
  WatchForm->show();
  WatchForm->raise();
}

}  // namespace vitrine
