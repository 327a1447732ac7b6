#include "windows/Floater.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "grab/ClientAreaGrab.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/Image.h"
#include "platform/qt/Panel.h"
#include "platform/qt/VclColors.h"
#include "platform/qt/VclFont.h"

namespace vitrine {

namespace {

// Design geometry at 120 dpi.
constexpr int kLeft = 815;
constexpr int kTop = 532;
constexpr int kClientWidth = 337;
constexpr int kClientHeight = 230;
constexpr int kCaptionHeight = 21;
constexpr int kFrameWidth = 5;

Panel* MakeRedPanel(QWidget* parent, const char* name) {
  auto* panel = new Panel(parent, clRed);
  panel->setObjectName(QLatin1String(name));
  return panel;
}

// The design position, or the nearest one at which the whole window lies
// on the visible desktop.
QPoint PlaceOnScreen(QPoint design, QSize size) {
  const QScreen* screen = QGuiApplication::screenAt(design);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return design;
  const QRect area = screen->availableGeometry();
  if (area.contains(QRect(design, size))) return design;
  const int x = std::max(area.left(), std::min(design.x(), area.right() + 1 - size.width()));
  const int y = std::max(area.top(), std::min(design.y(), area.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace

TFloatingForm::TFloatingForm(QWidget& owner, Desktop& desktop)
    : QWidget(&owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), desktop_(desktop) {
  setObjectName(QStringLiteral("FloatingForm"));
  setWindowTitle(QStringLiteral("Picture Floating"));
  // Shown without taking the focus from the window that has it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  CreateControls();
  RunGuarded([this] { FormCreate(); });
  // The window manager is told once the window is on the server, at its
  // exposure after each show.
  winId();
  windowHandle()->installEventFilter(this);
  Application().AddTopMost(*this,
                           [this](bool onTop) { desktop_.Hints().SetStaysAbove(static_cast<HWND>(winId()), onTop); });
  show();
}

TFloatingForm::~TFloatingForm() {
  // Put back what was installed before, unless someone has installed a
  // handler over ours since; then ours stays in their chain, but reaches
  // nothing of this window (see FormCreate).
  TApplication& application = Application();
  if (application.OnDeactivate.object == this) application.OnDeactivate = SavedAppDeactivate;
  if (application.OnActivate.object == this) application.OnActivate = SavedAppActivate;
}

void TFloatingForm::CreateControls() {
  const DpiScale s = DpiScale::ForScreen();
  setFont(VclFont(QStringLiteral("MS Sans Serif"), -14, fsNone, s));
  SetVclColors(*this, clBtnFace, clWindowText);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  CaptionPanel = new Panel(this, clActiveCaption);
  CaptionPanel->setObjectName(QStringLiteral("CaptionPanel"));
  CaptionPanel->SetBorder(Panel::Border::SingleLine);
  CaptionPanel->SetCaption(QStringLiteral("Picture Floater"));
  CaptionPanel->setFont(font());
  // Until the first deactivation the caption keeps the window's font colour.
  CaptionPanel->SetColors(clActiveCaption, clWindowText);
  CaptionPanel->setFixedHeight(s(kCaptionHeight));
  CaptionPanel->setMouseTracking(true);
  CaptionPanel->installEventFilter(this);

  Panel2 = MakeRedPanel(this, "Panel2");
  Panel2->setFixedHeight(s(kFrameWidth));
  Panel4 = MakeRedPanel(this, "Panel4");
  Panel4->setFixedHeight(s(kFrameWidth));

  auto* middle = new QWidget(this);
  auto* row = new QHBoxLayout(middle);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  Panel3 = MakeRedPanel(middle, "Panel3");
  Panel3->setFixedWidth(s(kFrameWidth));
  Panel1 = MakeRedPanel(middle, "Panel1");
  Panel1->setFixedWidth(s(kFrameWidth));

  // Bevel1 and Image1 fill the same area, the image above the bevel.
  auto* area = new QWidget(middle);
  auto* stack = new QGridLayout(area);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  Bevel1 = new QFrame(area);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Image1 = new TImage(area);
  Image1->setObjectName(QStringLiteral("Image1"));
  stack->addWidget(Bevel1, 0, 0);
  stack->addWidget(Image1, 0, 0);

  row->addWidget(Panel3, 0);
  row->addWidget(area, 1);
  row->addWidget(Panel1, 0);

  column->addWidget(CaptionPanel, 0);
  column->addWidget(Panel2, 0);
  column->addWidget(middle, 1);
  column->addWidget(Panel4, 0);

  // No border: the window is its client area.
  const QSize size(s(kClientWidth), s(kClientHeight));
  setFixedSize(size);
  move(PlaceOnScreen(QPoint(s(kLeft), s(kTop)), size));
}

void TFloatingForm::FormCreate() {
  TApplication& application = Application();
  SavedAppDeactivate = application.OnDeactivate;
  SavedAppActivate = application.OnActivate;
  // Bound to the window through a guarded pointer: a hook that outlives
  // the window (kept in a chain installed after it) only passes the call
  // on to the handler it replaced.
  const QPointer<TFloatingForm> self(this);
  application.OnDeactivate = {this, Guarded([self, saved = SavedAppDeactivate](QObject* sender) {
                                if (self) {
                                  self->FloaterAppDeactivate(sender);
                                } else if (saved) {
                                  saved(sender);
                                }
                              })};
  application.OnActivate = {this, Guarded([self, saved = SavedAppActivate](QObject* sender) {
                              if (self) {
                                self->FloaterAppActivate(sender);
                              } else if (saved) {
                                saved(sender);
                              }
                            })};
}

void TFloatingForm::FloaterAppDeactivate(QObject* sender) {
  if (SavedAppDeactivate) SavedAppDeactivate(sender);
  Application().NormalizeTopMosts();
  CaptionPanel->SetColors(clInactiveCaption, clInactiveCaptionText);
  setEnabled(false);
}

void TFloatingForm::FloaterAppActivate(QObject* sender) {
  if (SavedAppActivate) SavedAppActivate(sender);
  Application().RestoreTopMosts();
  CaptionPanel->SetColors(clActiveCaption, clCaptionText);
  setEnabled(true);
}

void TFloatingForm::CaptionPanelMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
  DragX = X;
  DragY = Y;
}

void TFloatingForm::CaptionPanelMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int X, int Y) {
  if (!buttons.testFlag(Qt::LeftButton)) return;
  // The strip moves with the window, so the point pressed stays under the
  // pointer. No limits: the window may go off the screen.
  placed_ += QPoint(X - DragX, Y - DragY);
  setGeometry(placed_.x(), placed_.y(), width(), height());
}

bool TFloatingForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    RunGuarded([this] { desktop_.Hints().RefuseFocus(static_cast<HWND>(winId())); });
    return false;
  }
  // The form library drops the input of a disabled window only after its
  // filters have run: while another program is active the strip ignores
  // the mouse here too.
  if (watched == CaptionPanel && CaptionPanel->isEnabled()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->position().toPoint();
      placed_ = pos();
      RunGuarded([&] { CaptionPanelMouseDown(mouse->button(), mouse->modifiers(), p.x(), p.y()); });
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      // The window system reports the pointer against where the window was
      // when the pointer moved, which lags behind the moves asked for; the
      // strip's coordinates are taken against where the last move put it,
      // so that quick moves do not count twice.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint p = mouse->globalPosition().toPoint() - placed_ - CaptionPanel->pos();
      RunGuarded([&] { CaptionPanelMouseMove(mouse->buttons(), mouse->modifiers(), p.x(), p.y()); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ViewFloatingForm(QPointer<TFloatingForm>& floatingForm, QWidget& owner, Desktop& desktop) {
  TFloatingForm* form = floatingForm.data();
  if (form == nullptr) {
    floatingForm = new TFloatingForm(owner, desktop);
  } else if (form->isVisible()) {
    form->hide();
  } else {
    form->show();
  }
}

void ShowInFloatingForm(TFloatingForm* floatingForm, HWND window, WindowPictures& pictures, ZeroSizeNotice& notice,
                        GrabTarget& mainView) {
  if (floatingForm == nullptr) return;
  GrabToImage(floatingForm->Image1->AsGrabTarget(), window, pictures, notice, mainView);
}

void DestroyFloatingForm(QPointer<TFloatingForm>& floatingForm) {
  delete floatingForm.data();
  floatingForm = nullptr;
}

}  // namespace vitrine
