#include "windows/WindowDetails.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "inventory/WindowDetailsText.h"
#include "platform/qt/Connect.h"
#include "windows/WindowPropertiesView.h"

namespace vitrine {

TWindowDetailsForm::TWindowDetailsForm(QWidget& owner, Desktop& desktop, std::function<void(HWND)> selectWindow)
    : QWidget(&owner, Qt::Tool), desktop_(desktop) {
  setObjectName(QStringLiteral("WindowDetailsForm"));
  setWindowTitle(QStringLiteral("Window Details"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Vertical, this);
  DetailsText = new QPlainTextEdit(split);
  DetailsText->setObjectName(QStringLiteral("DetailsText"));
  DetailsText->setAccessibleName(QStringLiteral("Window Details"));
  DetailsText->setReadOnly(true);
  DetailsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  DetailsText->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFontMetrics metrics(DetailsText->font());
  DetailsText->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 40, metrics.lineSpacing() * 19);
  Properties = new WindowPropertiesView(split, desktop, std::move(selectWindow));
  split->addWidget(DetailsText);
  split->addWidget(Properties);
  split->setChildrenCollapsible(false);
  CopyButton = new QPushButton(QStringLiteral("Copy"), this);
  CopyButton->setObjectName(QStringLiteral("CopyButton"));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(CopyButton);
  column->addWidget(split, 1);
  column->addLayout(row);
  Connect(CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
}

void TWindowDetailsForm::ShowWindow(HWND window) {
  if (window == 0) {
    DetailsText->setPlainText(QStringLiteral("No window selected."));
    Properties->ShowWindow(0, 0);
    return;
  }
  const WindowDetails details = desktop_.Windows().ReadDetails(window);
  DetailsText->setPlainText(QString::fromStdString(WindowDetailsText(details)));
  Properties->ShowWindow(details.exists ? window : 0, details.frame);
}

void TWindowDetailsForm::CopyButtonClick() { QGuiApplication::clipboard()->setText(DetailsText->toPlainText()); }

}  // namespace vitrine
