#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QSizeGrip;

namespace vitrine {

// A bar of text panels along the bottom of a window, with a size grip. The
// last panel always reaches the right end of the bar.
class StatusBar final : public QWidget {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Replaces the panels with ones of these widths (screen pixels), empty.
  void SetPanelWidths(const std::vector<int>& widths);
  int PanelCount() const { return static_cast<int>(panels_.size()); }

  // The text as shown: control and bidirectional control characters become
  // U+FFFD (ShownText).
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text);
  // The set width; the last panel is drawn wider, to the bar's end.
  int PanelWidth(int index) const;
  void SetPanelWidth(int index, int widthPx);
  // Where the panel is drawn, in the bar's pixels.
  QRect PanelRect(int index) const;

  // The bar's borders in pixels: horizontal border, vertical border, and the
  // gap between panels.
  std::array<int, 3> GetBorders() const;

  // The tip shown over part `index`, as shown (ShownText); an empty text
  // removes it.
  void SetTipText(int index, const QString& tip);
  QString TipText(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct PanelState {
    int width = 0;
    QString text;
    QString tip;
  };

  std::vector<PanelState> panels_;
  QSizeGrip* grip_;
};

}  // namespace vitrine
