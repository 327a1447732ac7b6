#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/qt/Application.h"

namespace vitrine {

// The balloon a hint is shown in: a rounded box with a stem pointing at the
// pointer, the information icon at its top left, a bold header and the hint
// text below it, on the desktop's hint colour. It takes neither the focus
// nor the mouse.
class BalloonWindow final : public QWidget {
  Q_OBJECT

 public:
  BalloonWindow();

  // Lays the balloon out for `header` and `text` with its stem's tip at
  // `tip` (screen pixels), on the side where it fits, and shows it.
  void ShowAt(const QString& header, const QString& text, QPoint tip, int maxWidth);

  const QString& Header() const { return header_; }
  const QString& Text() const { return text_; }
  // Where the stem's tip is, in screen pixels; whether the balloon hangs
  // below it.
  QPoint Tip() const { return tip_; }
  bool Below() const { return below_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPainterPath Outline() const;
  void DrawIcon(QPainter& painter, QRect box) const;

  QString header_;
  QString text_;
  QPoint tip_;
  bool below_ = true;
  bool stemLeft_ = true;
  QRect body_;  // the box, in the window's pixels
  QRect iconBox_;
  QRect headerBox_;
  QRect textBox_;
};

// The balloon hint component: with UseBalloonAsApplicationHint set, its
// balloon is the application's hint window for as long as it exists; the
// hint window it replaced is put back when it goes. The platform's hint
// timing opens the hint; it closes as a tip does, on leaving the control,
// a press, a key, or after the tip's showing time.
class TJvBalloonHint final : public QObject, public HintWindow {
  Q_OBJECT

 public:
  explicit TJvBalloonHint(QObject* owner);
  ~TJvBalloonHint() override;

  QString DefaultHeader;
  int MaxWidth = 0;  // pixels; 0: no limit of its own
  void SetUseBalloonAsApplicationHint(bool use);
  bool UseBalloonAsApplicationHint() const { return installed_; }

  void ActivateHint(QWidget& control, const QString& text, QPoint screenPos) override;
  void CancelHint() override;
  bool HintShowing() const override;

  // The balloon, while one has been made.
  BalloonWindow* Balloon() const { return balloon_.data(); }

 private:
  QPointer<BalloonWindow> balloon_;
  QTimer hideTimer_;
  bool installed_ = false;
  HintWindow* replaced_ = nullptr;
};

}  // namespace vitrine
