#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QLabel>
#include <functional>
#include <string>

#include "platform/qt/VclColors.h"

namespace vitrine {

// The hyperlink label: its text in the unvisited colour until it is opened,
// red while the left button holds it with the pointer over it, in the
// visited colour after. A left press and a release over the label (its
// right and bottom edges included) open the target once: the link setting,
// or the label's own text when that is empty. Other buttons do nothing.
class TProUrlLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TProUrlLabel(QWidget* parent = nullptr);

  QString Link() const { return link_; }
  void SetLink(const QString& link) { link_ = link; }
  // What a release opens.
  QString Target() const { return link_.isEmpty() ? text() : link_; }

  bool Visited() const { return visited_; }
  bool Pressed() const { return pressed_; }
  // The colour the text is drawn in now.
  QColor CurrentColor() const;

  TColor UnvisitedColor = clBlue;
  TColor PressedColor = clRed;
  TColor VisitedColor = clNavy;

  // Opens a target; by default through ShellExecuteA with the verb "open".
  std::function<void(const std::string& target)> Opener;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Over(QPoint local) const;
  void ShowColor(TColor color);
  TColor RestingColor() const { return visited_ ? VisitedColor : UnvisitedColor; }

  QString link_;
  bool pressed_ = false;
  bool visited_ = false;
};

}  // namespace vitrine
