#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace vitrine {

// A captioned frame of radio buttons, one of them chosen, spread evenly over
// the frame's height.
class RadioGroup final : public QGroupBox {
  Q_OBJECT

 public:
  explicit RadioGroup(QWidget* parent = nullptr);

  void SetItems(const QStringList& items);
  // The chosen item, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  QAbstractButton* Item(int index) const;

 signals:
  // A click on an item, after it became the chosen one.
  void Click();

 private:
  QButtonGroup group_;
};

}  // namespace vitrine
