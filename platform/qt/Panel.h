#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QFrame>

#include "platform/qt/VclColors.h"

namespace vitrine {

// A raised one-pixel bevel around a coloured area; docked children lie
// inside the bevel. It may carry a caption, centred.
class Panel final : public QFrame {
  Q_OBJECT

 public:
  explicit Panel(QWidget* parent = nullptr, TColor color = clBtnFace);

  enum class Border { RaisedBevel, SingleLine };
  void SetBorder(Border border);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // The area's colour and the caption's.
  void SetColors(TColor background, TColor text);
  QColor Color() const;
  QColor FontColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

}  // namespace vitrine
