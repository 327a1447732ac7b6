#include "windows/WindowDetails.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "inventory/WindowDetailsText.h"

namespace vitrine {

TWindowDetailsForm::TWindowDetailsForm(QWidget& owner, Desktop& desktop)
    : QWidget(&owner, Qt::Tool), desktop_(desktop) {
  setObjectName(QStringLiteral("WindowDetailsForm"));
  setWindowTitle(QStringLiteral("Window Details"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  DetailsText = new QPlainTextEdit(this);
  DetailsText->setObjectName(QStringLiteral("DetailsText"));
  DetailsText->setAccessibleName(QStringLiteral("Window Details"));
  DetailsText->setReadOnly(true);
  DetailsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  DetailsText->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFontMetrics metrics(DetailsText->font());
  DetailsText->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 40, metrics.lineSpacing() * 19);
  CopyButton = new QPushButton(QStringLiteral("Copy"), this);
  CopyButton->setObjectName(QStringLiteral("CopyButton"));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(CopyButton);
  column->addWidget(DetailsText, 1);
  column->addLayout(row);
  connect(CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
}

void TWindowDetailsForm::ShowWindow(HWND window) {
  if (window == 0) {
    DetailsText->setPlainText(QStringLiteral("No window selected."));
    return;
  }
  DetailsText->setPlainText(QString::fromStdString(WindowDetailsText(desktop_.ReadDetails(window))));
}

void TWindowDetailsForm::CopyButtonClick() { QGuiApplication::clipboard()->setText(DetailsText->toPlainText()); }

}  // namespace vitrine
