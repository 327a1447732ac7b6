#pragma once

#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "app/Activation.h"
#include "export/ExportCommand.h"
#include "grab/ScaleModes.h"
#include "grab/ZeroSizeNotice.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/base/Bitmap32.h"
#include "platform/base/WindowHandle.h"
#include "platform/desktop/Desktop.h"
#include "platform/imageview/ViewCoordinates.h"
#include "platform/qt/QtSaveDialog.h"
#include "platform/tree/TreeNodes.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QShortcut;
class QToolButton;
class QWindow;

namespace vitrine {

class GradientBitBtn;
class ImageAreaLens;
class Layer;
class Panel;
class PixelReadout;
class PointerReadout;
class PositionedLayer;
class RadioGroup;
class RealSpinEdit;
class RubberBandLayer;
class StatusBar;
class FollowDesktop;
class DragOut;
class TFindWindowForm;
class TFloatingForm;
class TWindowDetailsForm;
class TWatchEventsForm;
class WindowPickDriver;
class THelpRouter;
class TJvBalloonHint;
class TImgView32;
class TreeView;

// The partial image: the lens content as last painted, empty before. Set by
// FormCreate; held by the main window's lens command.
extern Bitmap32* AreaBitmap;

// The help file, a bare file name without a folder.
extern QString HelpFile;

// The program's main window: the tree of the desktop's windows on the left
// below the options panel, the image view on the right, the status bar along
// the bottom. Every user action starts here.
class TChooseForm final : public QMainWindow {
  Q_OBJECT

 public:
  // `desktop` is the desktop whose windows the form lists and grabs; it
  // must outlive the form.
  explicit TChooseForm(Desktop& desktop, QWidget* parent = nullptr);
  ~TChooseForm() override;

  // State beyond the controls.
  QPointer<TFloatingForm> FloatingForm;      // the floating preview; null until first asked for
  QPointer<TFindWindowForm> FindForm;        // the find box while it is open
  QPointer<TWindowDetailsForm> DetailsForm;  // the details window while it is open
  QPointer<TWatchEventsForm> WatchForm;      // the event watch while it is open
  HWND SelectedHandle = 0;                   // the window Grab grabs
  HWND CurrentTop = 0;                       // cursor of the top-level window walk

  // The lens's state, held by its command (grab/ImageAreaLens.h).
  Layer* ActiveLayer() const;           // the layer the rubber band frames; null while no lens is shown
  PositionedLayer* AreaLayer() const;   // the current lens layer
  RubberBandLayer* RubberBand() const;  // null until the lens is first shown

  // The tree options as their boxes stand.
  TreeOptions Options() const;

  // The windows the tree lists, as the last walk found them; TreeView1's
  // node ids are its rows.
  const WindowTree& Tree() const { return *tree_; }
  // Makes `tree` the tree listed and fills TreeView1's nodes from it.
  void ShowTree(WindowTree tree);

  // Controls, named as in the form designer. Owned by the window.
  Panel* Panel1;
  TImgView32* ImgView321;
  QLabel* Label6;
  RadioGroup* rgScaleMode;
  Panel* Panel2;
  Panel* Panel3;
  QLabel* Label5;
  QLabel* Label4;
  QLabel* Label3;
  QLabel* Label7;
  RealSpinEdit* RxSpinEdit1;
  QLabel* Label1;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;  // the crosshair: Pick Window
  QGroupBox* GroupBox1;
  QCheckBox* Visible;
  QCheckBox* Handls;
  QCheckBox* Hex;
  QLabel* Label2;
  QCheckBox* Main;
  QCheckBox* Chiled;
  GradientBitBtn* cyBitBtn2;
  GradientBitBtn* cyBitBtn3;
  GradientBitBtn* cyBitBtn1;
  TreeView* TreeView1;
  StatusBar* StatusBar1;

  QMenuBar* MainMenu1;
  QMenu* SaveBMP1;
  QAction* oBMP1;
  QAction* oJPG1;
  QAction* N1;
  QAction* PartialBMP1;
  QAction* PartialJPG1;
  QAction* N5;
  QAction* oPNG1;
  QAction* PartialPNG1;
  QAction* N2;
  QAction* Exit1;
  QMenu* View1;
  QAction* ViewFloatingForm2;
  QAction* N4;
  QAction* ImageArea1;
  QAction* N7;
  QAction* WindowDetails1;  // "Window Details"
  QAction* WatchEvents1;    // "Watch Events"
  QAction* FollowDesktop1;  // "Follow Desktop", checkable, unticked at start
  QMenu* Utils1;
  QAction* Grab1;
  QAction* SendToClipBoard1;
  QAction* PartialToClipBoard1;
  QAction* PictureViewer1;
  QAction* N6;
  QAction* PickWindow1;  // "Pick Window", Ctrl+P
  QAction* FindWindow1;  // "Find Window...", Ctrl+F
  QMenu* Refresh;
  QAction* Refresh2;
  QMenu* About;
  QAction* Help1;
  QAction* About1;
  QMenu* PopupMenu1;
  QAction* Grab2;
  QAction* N3;
  QAction* Refresh1;
  QAction* ViewFloatingForm1;
  QAction* ImageArea2;
  TJvBalloonHint* JvBalloonHint1;
  std::unique_ptr<THelpRouter> HelpRouter1;

  QtSaveDialog SaveDialog1{this};
  // The save and clipboard commands, with what the save dialog remembers.
  std::unique_ptr<ExportCommand> Export;

  // Handlers, bound to their controls' events by the constructor.
  void FormCreate();
  void FormActivate();
  void FormClose();
  void RefreshClick();
  void VisibleClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void Exit1Click();
  void TreeView1Change(TreeNodes::NodeId node);
  void TreeView1Click();
  void TreeView1DblClick();
  void TreeView1Deletion(TreeNodes::NodeId node);
  void cyBitBtn1Click();
  void Grab1Click();
  void rgScaleModeClick();
  void RxSpinEdit1Change();
  void ImageArea1Click();
  void oBMP1Click();
  void oJPG1Click();
  void PartialBMP1Click();
  void PartialJPG1Click();
  void oPNG1Click();
  void PartialPNG1Click();
  void cyBitBtn2Click();
  void SendToClipBoard1Click();
  void PartialToClipBoard1Click();
  void ViewFloatingForm1Click();
  void cyBitBtn3Click();
  void PictureViewer1Click();
  void About1Click();
  void Help1Click();
  void PickWindow1Click();
  void SpeedButton3Click();
  void FindWindow1Click();
  void WindowDetails1Click();
  void WatchEvents1Click();
  void FollowDesktop1Click();
  // The picture under the pointer, its colour copied, and the picture
  // dragged out of the view.
  void ImgView321Hover(std::optional<ViewPoint> pixel, QPointF widgetPos);
  void CopyColour1Activated();
  void ImgView321DragOut();

  // Whether a pick on the screen is running.
  bool PickRunning() const;
  // The readout of the picture under the pointer.
  const PixelReadout& Readout() const { return *readout_; }

  // Refits status panel 0 to its text.
  void FitStatusPanel();
  // Empties the tree and fills it again from a fresh look at the desktop.
  void BuildWindowTree();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // ChooseFormUi.cpp: the controls and menus of the form designer.
  void CreateControls();
  void CreateMenus();
  // Disables the commands of the roles this desktop lacks, each saying why.
  void ShowAbsentCommands();
  // Gives the client area below the menu bar its design size.
  void SizeToDesign();
  // Centres the window with a frame of `frame` round it on the screen.
  void CentreOnScreen(const QMargins& frame);
  // Centres the window by its outer edges, once its native window exists
  // and before it is mapped.
  void PlaceOnScreen();
  // Binds the controls' events to the handlers.
  void BindHandlers();
  void FocusWindowChanged(QWindow* window);
  // The end of a pick: selects what was picked as a click on its row would.
  void PickFinished(const PickResult& result);
  // Shows a window the tree does not list in the selection display.
  void ShowUnlisted(HWND window);

  Desktop& desktop_;
  bool placed_ = false;
  // The frame was not known ahead: centred again once it is on screen.
  bool placeByFrame_ = false;
  vitrine::ScaleModeTable scaleModes_;
  // Label6 as the grab sees it.
  class Label6Notice final : public ZeroSizeNotice {
   public:
    explicit Label6Notice(QLabel& label) : label_(label) {}
    void Show() override;
    void Hide() override;

   private:
    QLabel& label_;
  };
  std::unique_ptr<Label6Notice> notice_;  // made once Label6 exists
  std::unique_ptr<ImageAreaLens> lens_;   // made once the view exists
  // Beside the pointer over the view; owned by the view.
  PointerReadout* PointerReadout1 = nullptr;
  // Copies the colour under the pointer; owned by the window.
  QShortcut* CopyColour1 = nullptr;
  std::unique_ptr<PixelReadout> readout_;
  std::unique_ptr<DragOut> dragOut_;
  ActivationTracker activation_;
  std::unique_ptr<WindowPickDriver> pick_;  // the pick while one runs
  // Shared with a running pick, which outlines by the tree it began with.
  std::shared_ptr<const WindowTree> tree_ = std::make_shared<const WindowTree>();

 public:
  // The tree following the desktop while "Follow Desktop" is ticked.
  std::unique_ptr<FollowDesktop> Follow;
};

// The main window, while it exists.
extern TChooseForm* ChooseForm;

}  // namespace vitrine
