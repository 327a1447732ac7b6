// The main window's controls and menus, as the form designer would lay
// them out: names, captions, fonts, colours, places. The handlers they are
// bound to live in Main.cpp.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "app/Main.h"
#include "platform/qt/AbsentCommand.h"
#include "platform/qt/Connect.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/Glyphs.h"
#include "platform/qt/GradientBitBtn.h"
#include "platform/qt/ImgView32.h"
#include "platform/qt/NoticeLabel.h"
#include "platform/qt/Panel.h"
#include "platform/qt/RadioGroup.h"
#include "platform/qt/RealSpinEdit.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/TreeView.h"
#include "platform/qt/VclColors.h"
#include "platform/qt/VclFont.h"

namespace vitrine {

namespace {

constexpr TColor kGradientEnd = 33023;  // red 255, green 128, blue 0
constexpr int kGradientSpeed = 90;

// Design geometry of a control inside its parent, at 120 dpi.
void Place(QWidget& widget, const DpiScale& s, int x, int y, int width, int height) {
  widget.setGeometry(s(x), s(y), s(width), s(height));
}

// A label sized to its text: the design size is where it starts, and it
// grows when the mapped font runs wider.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QFont& font, const DpiScale& s,
                  int x, int y, int width, int height) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  SetVclTextColor(*label, clBlack);
  Place(*label, s, x, y, width, height);
  label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        const QFont& font, const DpiScale& s, int x, int y, int width, int height) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  box->setFont(font);
  box->setToolTip(hint);
  SetVclTextColor(*box, clBlack);
  Place(*box, s, x, y, width, height);
  return box;
}

}  // namespace

void TChooseForm::CreateControls() {
  const DpiScale s = DpiScale::ForScreen();
  const QFont formFont = VclFont(QStringLiteral("MS Sans Serif"), -14, fsBold, s);
  setFont(formFont);
  SetVclColors(*this, clBtnFace, clBlack);

  auto* client = new QWidget(this);
  auto* clientColumn = new QVBoxLayout(client);
  clientColumn->setContentsMargins(0, 0, 0, 0);
  clientColumn->setSpacing(0);
  auto* body = new QWidget(client);
  auto* bodyRow = new QHBoxLayout(body);
  bodyRow->setContentsMargins(0, 0, 0, 0);
  bodyRow->setSpacing(0);
  clientColumn->addWidget(body, 1);
  setCentralWidget(client);

  // Right side: the image view and the scale modes.
  Panel2 = new Panel(body);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel1 = new Panel(body);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(s(652));
  bodyRow->addWidget(Panel2, 1);
  bodyRow->addWidget(Panel1, 0);

  // The panel's bevel already keeps its children one pixel in.
  auto* imageRow = new QHBoxLayout(Panel1);
  imageRow->setContentsMargins(0, 0, 0, 0);
  imageRow->setSpacing(0);
  ImgView321 = new TImgView32(Panel1);
  ImgView321->setObjectName(QStringLiteral("ImgView321"));
  // The view does not fill its window, so its corner square stays plain.
  ImgView321->SetCornerGrip(false);
  rgScaleMode = new RadioGroup(Panel1);
  rgScaleMode->setObjectName(QStringLiteral("rgScaleMode"));
  rgScaleMode->setFixedWidth(s(105));
  rgScaleMode->setTitle(QStringLiteral("ScaleMode"));
  rgScaleMode->setFont(VclFont(QStringLiteral("Tahoma"), -17, fsBold, s));
  SetVclColors(*rgScaleMode, clSkyBlue, clWindowText);
  rgScaleMode->SetItems(
      {QStringLiteral("Normal"), QStringLiteral("Stretch"), QStringLiteral("Scale"), QStringLiteral("Resize")});
  rgScaleMode->SetItemIndex(0);
  imageRow->addWidget(ImgView321, 1);
  imageRow->addWidget(rgScaleMode, 0);

  Label6 = new NoticeLabel(QStringLiteral("Can Not grab this handle\nSize is ZERO !"), ImgView321);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label6->setTextFormat(Qt::PlainText);
  Label6->setAlignment(Qt::AlignCenter);
  Label6->setFont(VclFont(QStringLiteral("MS Sans Serif"), -23, fsBold, s));
  SetVclTextColor(*Label6, clRed);
  Place(*Label6, s, 128, 216, 289, 58);
  if (const int wide = Label6->sizeHint().width(); wide > Label6->width()) {
    Label6->setGeometry(Label6->x() - (wide - Label6->width()) / 2, Label6->y(), wide, Label6->height());
  }
  Label6->hide();

  // Left side: the options panel above the tree.
  auto* treeColumn = new QVBoxLayout(Panel2);
  treeColumn->setContentsMargins(0, 0, 0, 0);
  treeColumn->setSpacing(0);
  Panel3 = new Panel(Panel2, clSkyBlue);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFixedHeight(s(177));
  TreeView1 = new TreeView(Panel2);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->SetIndent(s(19));
  // Names for assistive technology, which reads a hint as a description.
  TreeView1->setAccessibleName(QStringLiteral("Windows"));
  // The tree is where the user starts.
  TreeView1->setFocus();
  treeColumn->addWidget(Panel3, 0);
  treeColumn->addWidget(TreeView1, 1);

  const QFont boxFont = VclFont(QStringLiteral("MS Sans Serif"), -15, fsBold, s);
  Label5 = MakeLabel(Panel3, "Label5", QStringLiteral("Window Handle"),
                     VclFont(QStringLiteral("MS Sans Serif"), -13, fsBold | fsUnderline, s), s, 208, 0, 109, 16);
  const QFont handleFont = VclFont(QStringLiteral("MS Sans Serif"), -20, fsBold, s);
  // Room for the longest handle, up to the buttons.
  Label4 = MakeLabel(Panel3, "Label4", QStringLiteral("Label4"), handleFont, s, 203, 23, 170, 25);
  Label3 = MakeLabel(Panel3, "Label3", QStringLiteral("Hex"), handleFont, s, 203, 48, 170, 25);
  Label7 = MakeLabel(Panel3, "Label7", QStringLiteral("Zoom"), VclFont(QStringLiteral("MS Sans Serif"), -17, fsBold, s),
                     s, 206, 90, 46, 20);

  RxSpinEdit1 = new RealSpinEdit(Panel3);
  RxSpinEdit1->setObjectName(QStringLiteral("RxSpinEdit1"));
  RxSpinEdit1->setAccessibleName(QStringLiteral("Zoom"));
  RxSpinEdit1->setRange(0.0001, 100000.0);
  RxSpinEdit1->setSingleStep(0.1);
  RxSpinEdit1->setValue(1.0);
  RxSpinEdit1->setFont(boxFont);
  Place(*RxSpinEdit1, s, 270, 90, 83, 21);
  RxSpinEdit1->resize(RxSpinEdit1->width(), std::max(RxSpinEdit1->height(), RxSpinEdit1->minimumSizeHint().height()));

  Label1 = MakeLabel(Panel3, "Label1", QStringLiteral("Exp/Coll"),
                     VclFont(QStringLiteral("MS Sans Serif"), -17, fsBold, s), s, 201, 126, 71, 20);

  const auto makeSpeedButton = [&](const char* name, Glyph glyph, const QString& hint, int x) {
    auto* button = new QToolButton(Panel3);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(DrawGlyph(glyph, s(32))));
    button->setIconSize(QSize(s(18), s(18)));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    SetVclColors(*button, clBtnFace);
    Place(*button, s, x, 152, 23, 22);
    return button;
  };
  SpeedButton1 = makeSpeedButton("SpeedButton1", Glyph::Expand, QStringLiteral("Expand Tree"), 200);
  SpeedButton2 = makeSpeedButton("SpeedButton2", Glyph::Collapse, QStringLiteral("Contract Tree"), 256);
  // On the free stretch beside the two tree buttons, below the zoom.
  SpeedButton3 = makeSpeedButton("SpeedButton3", Glyph::Crosshair, QStringLiteral("Pick Window"), 312);
  // Named for assistive technology; no balloon hint, since the hints are
  // the designed controls' own.
  SpeedButton3->setToolTip(QString());
  SpeedButton3->setAccessibleName(QStringLiteral("Pick Window"));

  // A frame only: the boxes drawn on it belong to the panel.
  GroupBox1 = new QGroupBox(QStringLiteral("Tree Options"), Panel3);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  SetVclTextColor(*GroupBox1, clBlack);
  Place(*GroupBox1, s, 8, 6, 159, 115);
  Visible = MakeCheckBox(Panel3, "Visible", QStringLiteral("Show Not Visible"),
                         QStringLiteral("Show not vidsible HANDLE"), boxFont, s, 17, 43, 144, 20);
  Handls = MakeCheckBox(Panel3, "Handls", QStringLiteral("ShowHandls"), QStringLiteral("Show Handle number"), boxFont,
                        s, 17, 65, 120, 21);
  Hex = MakeCheckBox(Panel3, "Hex", QStringLiteral("Handle As Hex"), QStringLiteral("Show handle as HEX number"),
                     boxFont, s, 17, 90, 136, 21);
  Label2 = MakeLabel(Panel3, "Label2", QStringLiteral("SHOW EMPTY NODES"),
                     VclFont(QStringLiteral("MS Sans Serif"), -13, fsBold, s), s, 14, 127, 160, 16);
  Main = MakeCheckBox(Panel3, "Main", QStringLiteral("Main"), QStringLiteral("Will add the Handle main"), boxFont, s,
                      16, 145, 63, 21);
  Chiled = MakeCheckBox(Panel3, "Chiled", QStringLiteral("Child"), QStringLiteral("Show chiled nodes "), boxFont, s, 89,
                        147, 78, 21);

  const QFont buttonFont = VclFont(QStringLiteral("MS Sans Serif"), -17, fsBold, s);
  const auto makeBitBtn = [&](const char* name, const QString& caption, const QString& hint, TColor from, Glyph glyph,
                              int glyphSize, const QFont& font) {
    auto* button = new GradientBitBtn(Panel3);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->SetGradient(from, kGradientEnd, kGradientSpeed);
    button->SetGlyph(DrawGlyph(glyph, s(glyphSize)));
    button->setFont(font);
    SetVclTextColor(*button, clBlack);
    return button;
  };
  cyBitBtn2 = makeBitBtn("cyBitBtn2", QStringLiteral("Clip Board"), QStringLiteral("Send Bit Map To Clip Board"),
                         clLime, Glyph::ClipBoard, 36, buttonFont);
  Place(*cyBitBtn2, s, 376, 4, 107, 85);
  cyBitBtn3 = makeBitBtn("cyBitBtn3", QStringLiteral("Viewer"), QStringLiteral("View Imag in Viewer"), clAqua,
                         Glyph::Viewer, 36, buttonFont);
  Place(*cyBitBtn3, s, 376, 88, 107, 85);
  cyBitBtn1 = makeBitBtn("cyBitBtn1", QStringLiteral("GRAB"), QStringLiteral("Grab From Handle"), clYellow, Glyph::Grab,
                         64, VclFont(QStringLiteral("MS Sans Serif"), -20, fsBold, s));
  cyBitBtn1->SetSpacing(s(30));
  Place(*cyBitBtn1, s, 488, 0, 145, 177);

  StatusBar1 = new StatusBar(client);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFont(VclFont(QStringLiteral("Tahoma"), -13, fsNone, s));
  StatusBar1->setFixedHeight(s(19));
  StatusBar1->SetPanelWidths({s(600), s(200)});
  clientColumn->addWidget(StatusBar1, 0);
}

void TChooseForm::SizeToDesign() {
  // Outer size 1312 x 676 at 120 dpi: a client area of 1294 x 606 below the
  // menu bar, whose height is known only once its menus exist. The frame
  // around it is the window manager's. The client area is made of its
  // docked parts' design sizes, each scaled and rounded once (Panel2 642 and
  // Panel1 652 wide, the panels 587 and the status bar 19 high), so that
  // the parts, not just their sum, come out at their design sizes.
  const DpiScale s = DpiScale::ForScreen();
  const int width = s(642) + s(652);
  const QSize windowSize(width, s(587) + s(19) + menuBar()->heightForWidth(width));
  resize(windowSize);
  CentreOnScreen(QMargins());
}

void TChooseForm::CentreOnScreen(const QMargins& frame) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = size().grownBy(frame);
  // Placed by its client area, which the manager keeps where it is asked
  // (a move would place by a frame that the form library may not know).
  const QPoint frameCorner(area.left() + (area.width() - outer.width()) / 2,
                           area.top() + (area.height() - outer.height()) / 2);
  setGeometry(QRect(frameCorner + QPoint(frame.left(), frame.top()), size()));
}

void TChooseForm::PlaceOnScreen() {
  // Centred by its outer edges, the window manager's frame included. A
  // manager that says how wide the frame will be before the window is
  // mapped lets it appear in its place; with another one the window moves
  // there once its frame is known (placeByFrame_).
  const QScreen* screen = QGuiApplication::primaryScreen();
  const std::optional<FrameExtents> extents = desktop_.Hints().RequestFrameExtents(static_cast<HWND>(winId()));
  if (!extents || screen == nullptr) {
    placeByFrame_ = true;
    return;
  }
  // The frame is measured in device pixels, the window placed in logical
  // ones.
  const double ratio = screen->devicePixelRatio();
  const auto logical = [ratio](int device) { return static_cast<int>(std::lround(device / ratio)); };
  CentreOnScreen(
      QMargins(logical(extents->left), logical(extents->top), logical(extents->right), logical(extents->bottom)));
}

void TChooseForm::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  const auto menu = [this](QMenu* parentMenu, const char* name, const QString& caption) {
    QMenu* m = parentMenu != nullptr ? parentMenu : MainMenu1->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
  };
  const auto item = [this](QMenu* m, const char* name, const QString& caption, void (TChooseForm::*handler)()) {
    QAction* action = m->addAction(caption);
    action->setObjectName(QLatin1String(name));
    Connect(action, &QAction::triggered, this, [this, handler](bool) { (this->*handler)(); });
    return action;
  };
  const auto separator = [](QMenu* m, const char* name) {
    QAction* action = m->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
  };

  SaveBMP1 = menu(nullptr, "SaveBMP1", QStringLiteral("Save File"));
  oBMP1 = item(SaveBMP1, "oBMP1", QStringLiteral("To BMP"), &TChooseForm::oBMP1Click);
  oJPG1 = item(SaveBMP1, "oJPG1", QStringLiteral("To JPG"), &TChooseForm::oJPG1Click);
  N1 = separator(SaveBMP1, "N1");
  PartialBMP1 = item(SaveBMP1, "PartialBMP1", QStringLiteral("Partial BMP"), &TChooseForm::PartialBMP1Click);
  PartialJPG1 = item(SaveBMP1, "PartialJPG1", QStringLiteral("Partial JPG"), &TChooseForm::PartialJPG1Click);
  N5 = separator(SaveBMP1, "N5");
  oPNG1 = item(SaveBMP1, "oPNG1", QStringLiteral("To PNG"), &TChooseForm::oPNG1Click);
  PartialPNG1 = item(SaveBMP1, "PartialPNG1", QStringLiteral("Partial PNG"), &TChooseForm::PartialPNG1Click);
  N2 = separator(SaveBMP1, "N2");
  Exit1 = item(SaveBMP1, "Exit1", QStringLiteral("Exit"), &TChooseForm::Exit1Click);

  View1 = menu(nullptr, "View1", QStringLiteral("View"));
  ViewFloatingForm2 =
      item(View1, "ViewFloatingForm2", QStringLiteral("Floating Image"), &TChooseForm::ViewFloatingForm1Click);
  N4 = separator(View1, "N4");
  ImageArea1 = item(View1, "ImageArea1", QStringLiteral("Image Area"), &TChooseForm::ImageArea1Click);
  N7 = separator(View1, "N7");
  WindowDetails1 = item(View1, "WindowDetails1", QStringLiteral("Window Details"), &TChooseForm::WindowDetails1Click);
  WatchEvents1 = item(View1, "WatchEvents1", QStringLiteral("Watch Events"), &TChooseForm::WatchEvents1Click);
  FollowDesktop1 = item(View1, "FollowDesktop1", QStringLiteral("Follow Desktop"), &TChooseForm::FollowDesktop1Click);
  FollowDesktop1->setCheckable(true);

  Utils1 = menu(nullptr, "Utils1", QStringLiteral("Utils"));
  Grab1 = item(Utils1, "Grab1", QStringLiteral("Grab"), &TChooseForm::Grab1Click);
  SendToClipBoard1 =
      item(Utils1, "SendToClipBoard1", QStringLiteral("Send To ClipBoard"), &TChooseForm::SendToClipBoard1Click);
  PartialToClipBoard1 = item(Utils1, "PartialToClipBoard1", QStringLiteral("Partial To ClipBoard"),
                             &TChooseForm::PartialToClipBoard1Click);
  PictureViewer1 = item(Utils1, "PictureViewer1", QStringLiteral("Picture Viewer"), &TChooseForm::PictureViewer1Click);
  // Beyond the designed items: finding a window.
  N6 = separator(Utils1, "N6");
  PickWindow1 = item(Utils1, "PickWindow1", QStringLiteral("Pick Window"), &TChooseForm::PickWindow1Click);
  PickWindow1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  FindWindow1 = item(Utils1, "FindWindow1", QStringLiteral("Find Window..."), &TChooseForm::FindWindow1Click);
  FindWindow1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

  Refresh = menu(nullptr, "Refresh", QStringLiteral("Refresh"));
  Refresh2 = item(Refresh, "Refresh2", QStringLiteral("Refresh"), &TChooseForm::RefreshClick);

  About = menu(nullptr, "About", QStringLiteral("About"));
  Help1 = item(About, "Help1", QStringLiteral("Help"), &TChooseForm::Help1Click);
  About1 = item(About, "About1", QStringLiteral("About"), &TChooseForm::About1Click);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Grab2 = item(PopupMenu1, "Grab2", QStringLiteral("Grab"), &TChooseForm::cyBitBtn1Click);
  N3 = separator(PopupMenu1, "N3");
  Refresh1 = item(PopupMenu1, "Refresh1", QStringLiteral("Refresh"), &TChooseForm::RefreshClick);
  ViewFloatingForm1 =
      item(PopupMenu1, "ViewFloatingForm1", QStringLiteral("Floating Image"), &TChooseForm::ViewFloatingForm1Click);
  ImageArea2 = item(PopupMenu1, "ImageArea2", QStringLiteral("Image Area"), &TChooseForm::ImageArea1Click);

  ShowAbsentCommands();
}

void TChooseForm::ShowAbsentCommands() {
  if (const std::string absent = desktop_.Picker().Absence(); !absent.empty()) {
    ShowAbsent(*PickWindow1, absent);
    ShowAbsent(*SpeedButton3, absent);
  }
  if (const std::string absent = desktop_.Watcher().Absence(Watched::Desktop); !absent.empty()) {
    ShowAbsent(*FollowDesktop1, absent);
  }
  if (const std::string absent = desktop_.Watcher().Absence(Watched::Events); !absent.empty()) {
    ShowAbsent(*WatchEvents1, absent);
  }
  if (const std::string absent = desktop_.Pictures().Absence(); !absent.empty()) {
    ShowAbsent(*Grab1, absent);
    ShowAbsent(*Grab2, absent);
    ShowAbsent(*cyBitBtn1, absent);
  }
}

}  // namespace vitrine
