#pragma once

#include <QFrame>

#include "platform/qt/VclLook.h"

namespace vitrine {

// A raised one-pixel bevel around a coloured area; docked children lie
// inside the bevel.
class Panel final : public QFrame {
  Q_OBJECT

 public:
  explicit Panel(QWidget* parent = nullptr, TColor color = clBtnFace);
};

}  // namespace vitrine
