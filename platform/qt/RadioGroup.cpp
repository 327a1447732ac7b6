#include "platform/qt/RadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/Connect.h"

namespace vitrine {

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent) {
  group_.setExclusive(true);
  Connect(&group_, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

void RadioGroup::SetItems(const QStringList& items) {
  for (QAbstractButton* button : group_.buttons()) {
    group_.removeButton(button);
    delete button;
  }
  delete layout();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 2, 4);
  column->setSpacing(0);
  int id = 0;
  for (const QString& caption : items) {
    auto* button = new QRadioButton(caption, this);
    button->setObjectName(caption);
    group_.addButton(button, id++);
    column->addWidget(button, 1);
  }
}

int RadioGroup::ItemIndex() const { return group_.checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* button = group_.button(index)) button->setChecked(true);
}

QAbstractButton* RadioGroup::Item(int index) const { return group_.button(index); }

}  // namespace vitrine
