#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace vitrine {

// An event handler reference: a callable together with the object it is
// bound to (its identity only, to tell whose handler is installed). Empty
// when no handler is installed.
struct TNotifyEvent {
  const void* object = nullptr;
  std::function<void(QObject* sender)> call;

  explicit operator bool() const { return static_cast<bool>(call); }
  void operator()(QObject* sender) const { call(sender); }
};

// The application's help handler: gets a help command and its data, answers
// whether it handled the request, and clears `callHelp` when the request is
// dealt with and must not go on to the general help handling.
struct THelpEvent {
  const void* object = nullptr;
  std::function<bool(std::uint16_t command, std::intptr_t data, bool& callHelp)> call;

  explicit operator bool() const { return static_cast<bool>(call); }
};

// What stands in for the application's hint window: shows a hint for a
// control and hides it again.
class HintWindow {
 public:
  virtual ~HintWindow() = default;
  // `control`'s hint `text`, the pointer at `screenPos` (screen pixels).
  virtual void ActivateHint(QWidget& control, const QString& text, QPoint screenPos) = 0;
  virtual void CancelHint() = 0;
  virtual bool HintShowing() const = 0;
};

// The application object of the form library, over the one QApplication:
// its activation and deactivation events, the stay-on-top standing of its
// windows, help dispatch and the hint window.
class TApplication final : public QObject {
  Q_OBJECT

 public:
  // The program's one application object, made on first use; needs the
  // QApplication and goes with it.
  static TApplication& Instance();

  // Raised when the program as a whole becomes, or stops being, the active
  // program (one of its windows has the focus, or none has). The
  // application itself calls RestoreTopMosts before the activation event and
  // NormalizeTopMosts before the deactivation event.
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  bool Active() const { return active_; }

  // Windows that stay on top of all windows of all programs while no
  // NormalizeTopMosts is in force. `apply` gives a window the standing or
  // takes it away; it is called while the window is shown, and again each
  // time it is shown. A window is taken off the list when it is destroyed.
  void AddTopMost(QWidget& window, std::function<void(bool onTop)> apply);
  // Takes the stay-on-top standing from every such window, so that other
  // programs' windows can cover them; calls nest, each RestoreTopMosts
  // undoes one NormalizeTopMosts (one more Restore than Normalize does
  // nothing), and the windows stay on top again when all are undone.
  void NormalizeTopMosts();
  void RestoreTopMosts();
  bool TopMostsNormalized() const { return normalized_ > 0; }

  // Help: the application's help file (a bare file name), its help handler,
  // and the dispatch of a help command. The main window has no help handler
  // of its own, so a command goes to OnHelp; a request OnHelp leaves to it
  // goes on to GeneralHelp with HelpFile. Returns the handler's answer.
  QString HelpFile;
  THelpEvent OnHelp;
  bool HelpCommand(std::uint16_t command, std::intptr_t data);
  // The general help handling. This platform has no help engine of its own:
  // by default it answers false and shows nothing. Replaceable, so that the
  // path a request took can be seen.
  std::function<bool(const QString& helpFile, std::uint16_t command, std::intptr_t data)> GeneralHelp;

  // The hint window that shows the application's hints: the platform's
  // plain tip while none is set. Setting one cancels a hint that is
  // showing. Returns the one it replaces; the window is not owned.
  HintWindow* SetHintWindow(HintWindow* window);
  HintWindow* CurrentHintWindow() const { return hintWindow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TApplication(QObject* parent);
  void StateChanged(Qt::ApplicationState state);
  struct TopMost {
    QPointer<QWidget> window;
    std::function<void(bool onTop)> apply;
  };
  void ApplyTopMost(const TopMost& topMost) const;
  bool ShowHint(QWidget& widget, QPoint screenPos);

  bool active_ = false;
  int normalized_ = 0;
  std::vector<TopMost> topMosts_;
  HintWindow* hintWindow_ = nullptr;
  QPointer<QWidget> hintControl_;
};

// The application object (TApplication::Instance()).
inline TApplication& Application() { return TApplication::Instance(); }

}  // namespace vitrine
