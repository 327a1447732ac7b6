#include "windows/FindWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include "inventory/WindowFinder.h"
#include "platform/qt/Connect.h"
#include "platform/qt/TreeView.h"

namespace vitrine {
namespace {

std::string Fold(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

}  // namespace

TFindWindowForm::TFindWindowForm(QWidget& owner, TreeView& tree, std::function<const WindowTree&()> windows)
    : QWidget(&owner, Qt::Tool), tree_(tree), windows_(std::move(windows)) {
  setObjectName(QStringLiteral("FindWindowForm"));
  setWindowTitle(QStringLiteral("Find Window"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  FindText = new QLineEdit(this);
  FindText->setObjectName(QStringLiteral("FindText"));
  FindText->setAccessibleName(QStringLiteral("Find"));
  FindText->setPlaceholderText(QStringLiteral("Title, handle, class or process id"));
  FindText->setMinimumWidth(FindText->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
  CountLabel = new QLabel(this);
  CountLabel->setObjectName(QStringLiteral("CountLabel"));
  CountLabel->setAccessibleName(QStringLiteral("Matches"));
  column->addWidget(FindText);
  column->addWidget(CountLabel);
  Connect(FindText, &QLineEdit::textChanged, this, [this] { Recount(); });
  Connect(FindText, &QLineEdit::returnPressed, this, [this] { FindNext(true); });
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
  Connect(next, &QShortcut::activated, this, [this] { FindNext(true); });
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
  Connect(previous, &QShortcut::activated, this, [this] { FindNext(false); });
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  Connect(close, &QShortcut::activated, this, [this] { this->close(); });
  Recount();
}

void TFindWindowForm::Recount() {
  const WindowQuery query(FindText->text().toStdString(), Fold);
  if (query.Empty()) {
    CountLabel->setText(QString());
    return;
  }
  const auto matches = MatchingRows(windows_(), query);
  const auto n = static_cast<qsizetype>(matches.size());
  CountLabel->setText(n == 0   ? QStringLiteral("No window matches")
                      : n == 1 ? QStringLiteral("1 window matches")
                               : QStringLiteral("%1 windows match").arg(n));
}

void TFindWindowForm::FindNext(bool forward) {
  const WindowQuery query(FindText->text().toStdString(), Fold);
  const WindowTree& windows = windows_();
  const auto matches = MatchingRows(windows, query);
  const WindowTree::Row row = NextMatch(windows, matches, tree_.Selected(), forward);
  if (row != WindowTree::kNoRow) tree_.SetSelected(row);
  Recount();
}

}  // namespace vitrine
