#include "platform/qt/Application.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/qt/Connect.h"

namespace vitrine {

TApplication& TApplication::Instance() {
  static QPointer<TApplication> instance;
  if (instance.isNull()) instance = new TApplication(qApp);
  return *instance;
}

TApplication::TApplication(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("Application"));
  active_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
  // On X11 the state follows the focus: active while one of the program's
  // windows has it.
  Connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { StateChanged(state); });
  GeneralHelp = [](const QString&, std::uint16_t, std::intptr_t) { return false; };
  qApp->installEventFilter(this);
}

void TApplication::StateChanged(Qt::ApplicationState state) {
  const bool active = state == Qt::ApplicationActive;
  if (active == active_) return;
  active_ = active;
  if (active) {
    RestoreTopMosts();
    if (OnActivate) OnActivate(this);
  } else {
    if (hintWindow_ != nullptr) hintWindow_->CancelHint();
    NormalizeTopMosts();
    if (OnDeactivate) OnDeactivate(this);
  }
}

void TApplication::AddTopMost(QWidget& window, std::function<void(bool onTop)> apply) {
  std::erase_if(topMosts_, [](const TopMost& t) { return t.window.isNull(); });
  topMosts_.push_back({&window, std::move(apply)});
  ApplyTopMost(topMosts_.back());
}

void TApplication::NormalizeTopMosts() {
  if (++normalized_ != 1) return;
  for (const TopMost& topMost : topMosts_) ApplyTopMost(topMost);
}

void TApplication::RestoreTopMosts() {
  if (normalized_ == 0 || --normalized_ != 0) return;
  for (const TopMost& topMost : topMosts_) ApplyTopMost(topMost);
}

void TApplication::ApplyTopMost(const TopMost& topMost) const {
  // A hidden window takes the standing when it is shown (see eventFilter).
  const QWidget* window = topMost.window.data();
  if (window != nullptr && window->isVisible()) topMost.apply(normalized_ == 0);
}

bool TApplication::HelpCommand(std::uint16_t command, std::intptr_t data) {
  bool callHelp = true;
  bool handled = false;
  if (OnHelp) handled = OnHelp.call(command, data, callHelp);
  if (callHelp) handled = GeneralHelp && GeneralHelp(HelpFile, command, data);
  return handled;
}

HintWindow* TApplication::SetHintWindow(HintWindow* window) {
  HintWindow* previous = hintWindow_;
  if (previous != nullptr) previous->CancelHint();
  QToolTip::hideText();
  hintWindow_ = window;
  hintControl_ = nullptr;
  return previous;
}

bool TApplication::ShowHint(QWidget& widget, QPoint screenPos) {
  // A control without a hint of its own shows its parent's, as far as the
  // window; the program sets hints on single controls only.
  for (QWidget* w = &widget; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (!w->toolTip().isEmpty()) {
      hintControl_ = w;
      hintWindow_->ActivateHint(*w, w->toolTip(), screenPos);
      return true;
    }
  }
  return false;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && !topMosts_.empty()) {
    // A stay-on-top window shown again takes the standing now in force.
    for (const TopMost& topMost : topMosts_) {
      const QWidget* window = topMost.window.data();
      const QWindow* handle = window != nullptr ? window->windowHandle() : nullptr;
      if (handle != nullptr && handle == watched && handle->isExposed()) ApplyTopMost(topMost);
    }
    return false;
  }
  if (hintWindow_ == nullptr) return false;
  switch (event->type()) {
    case QEvent::ToolTip: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget == nullptr) return false;
      // Controls without a hint keep their own tips (the status bar's
      // panel tip is the bar's, not the application's).
      return ShowHint(*widget, static_cast<QHelpEvent*>(event)->globalPos());
    }
    case QEvent::Leave:
    case QEvent::Hide:
      if (watched == hintControl_ && hintWindow_->HintShowing()) hintWindow_->CancelHint();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
      if (hintWindow_->HintShowing()) hintWindow_->CancelHint();
      return false;
    default:
      return false;
  }
}

}  // namespace vitrine
