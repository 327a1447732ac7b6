#include "platform/qt/BalloonHint.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

#include "platform/qt/Connect.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/VclColors.h"

namespace vitrine {

namespace {

// Design sizes at 120 dots per inch, scaled with the screen.
constexpr int kMargin = 10;
constexpr int kRadius = 9;
constexpr int kStemHeight = 18;
constexpr int kStemWidth = 20;
constexpr int kStemInset = 22;  // from the box's edge to the stem's near side
constexpr int kIconSize = 20;
constexpr int kGap = 8;
// Below the pointer's hot spot, clear of the pointer's own picture.
constexpr int kBelowPointer = 20;

int Px(int designPx) { return std::max(1, DpiScale::ForScreen()(designPx)); }

// How long a tip stays, as the platform's tips do: ten seconds, longer for
// long texts.
int ShowingTimeMs(const QString& text) {
  return 10000 + 40 * static_cast<int>(std::min<qsizetype>(std::max<qsizetype>(0, text.size() - 100), 100000));
}

}  // namespace

BalloonWindow::BalloonWindow()
    : QWidget(nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint) {
  setObjectName(QStringLiteral("BalloonHint"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(QToolTip::font());
}

void BalloonWindow::ShowAt(const QString& header, const QString& text, QPoint tip, int maxWidth) {
  header_ = header;
  text_ = text;
  tip_ = tip;
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics plain(font());
  const QFontMetrics strong(bold);
  const QScreen* screen = QGuiApplication::screenAt(tip);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

  // No limit of the component's own: the text wraps only at the screen's.
  const int widest = maxWidth > 0 ? maxWidth : area.width() * 2 / 3;
  const QRect textSize = plain.boundingRect(QRect(0, 0, widest, 10000), Qt::TextWordWrap, text);
  const int icon = Px(kIconSize);
  const int margin = Px(kMargin);
  const int headerWidth = icon + Px(kGap) + strong.horizontalAdvance(header);
  const int contentWidth = std::max({headerWidth, textSize.width(), Px(kStemInset) * 2 + Px(kStemWidth)});
  const int headerHeight = std::max(icon, strong.height());
  const QSize body(contentWidth + 2 * margin, margin + headerHeight + Px(kGap) + textSize.height() + margin);
  const int stem = Px(kStemHeight);

  // Below the pointer where it fits, else above; the stem near the side
  // that leaves the box on the screen.
  below_ = tip.y() + stem + body.height() <= area.bottom() + 1;
  stemLeft_ = tip.x() + body.width() - Px(kStemInset) <= area.right() + 1;
  const int stemX = stemLeft_ ? Px(kStemInset) : body.width() - Px(kStemInset) - Px(kStemWidth);
  const int bodyTop = below_ ? stem : 0;
  body_ = QRect(0, bodyTop, body.width(), body.height());
  iconBox_ = QRect(margin, bodyTop + margin + (headerHeight - icon) / 2, icon, icon);
  headerBox_ = QRect(margin + icon + Px(kGap), bodyTop + margin, strong.horizontalAdvance(header), headerHeight);
  textBox_ = QRect(margin, bodyTop + margin + headerHeight + Px(kGap), contentWidth, textSize.height());

  const QSize size(body.width(), body.height() + stem);
  // The tip sits at the stem's point.
  const int tipX = stemLeft_ ? stemX : stemX + Px(kStemWidth);
  QPoint topLeft(tip.x() - tipX, below_ ? tip.y() : tip.y() - size.height());
  topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  resize(size);
  move(topLeft);
  // The shape itself, so the desktop shows around it without compositing.
  setMask(QRegion(Outline().toFillPolygon().toPolygon()));
  show();
  update();
}

QPainterPath BalloonWindow::Outline() const {
  QPainterPath box;
  box.addRoundedRect(QRectF(body_).adjusted(0.5, 0.5, -0.5, -0.5), Px(kRadius), Px(kRadius));
  const int stemX = stemLeft_ ? Px(kStemInset) : body_.width() - Px(kStemInset) - Px(kStemWidth);
  const int tipX = stemLeft_ ? stemX : stemX + Px(kStemWidth);
  QPainterPath stem;
  if (below_) {
    stem.moveTo(stemX, body_.top() + 1);
    stem.lineTo(tipX, 0);
    stem.lineTo(stemX + Px(kStemWidth), body_.top() + 1);
  } else {
    stem.moveTo(stemX, body_.bottom());
    stem.lineTo(tipX, height() - 1);
    stem.lineTo(stemX + Px(kStemWidth), body_.bottom());
  }
  stem.closeSubpath();
  return box.united(stem);
}

void BalloonWindow::DrawIcon(QPainter& painter, QRect box) const {
  // The information sign: a white "i" on a blue disc.
  painter.setPen(QPen(QColor(0x1C, 0x4E, 0x9E), 1));
  painter.setBrush(QColor(0x2F, 0x6F, 0xD6));
  painter.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const double u = box.width() / 16.0;
  painter.drawEllipse(QRectF(box.left() + 6.8 * u, box.top() + 3 * u, 2.4 * u, 2.4 * u));
  painter.drawRoundedRect(QRectF(box.left() + 6.9 * u, box.top() + 6.5 * u, 2.2 * u, 6.5 * u), u, u);
}

void BalloonWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(VclColor(clInfoText), 1));
  painter.setBrush(VclColor(clInfoBk));
  painter.drawPath(Outline());
  DrawIcon(painter, iconBox_);
  QFont bold = font();
  bold.setBold(true);
  painter.setPen(VclColor(clInfoText));
  painter.setFont(bold);
  painter.drawText(headerBox_, Qt::AlignLeft | Qt::AlignVCenter, header_);
  painter.setFont(font());
  painter.drawText(textBox_, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

TJvBalloonHint::TJvBalloonHint(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("JvBalloonHint1"));
  hideTimer_.setSingleShot(true);
  Connect(&hideTimer_, &QTimer::timeout, this, [this] { CancelHint(); });
}

TJvBalloonHint::~TJvBalloonHint() {
  SetUseBalloonAsApplicationHint(false);
  delete balloon_.data();
}

void TJvBalloonHint::SetUseBalloonAsApplicationHint(bool use) {
  if (use == installed_) return;
  TApplication& application = Application();
  if (use) {
    replaced_ = application.SetHintWindow(this);
  } else if (application.CurrentHintWindow() == this) {
    CancelHint();
    application.SetHintWindow(replaced_);
  }
  installed_ = use;
}

void TJvBalloonHint::ActivateHint(QWidget&, const QString& text, QPoint screenPos) {
  if (balloon_.isNull()) balloon_ = new BalloonWindow();
  BalloonWindow* balloon = balloon_.data();
  balloon->ShowAt(DefaultHeader, text, screenPos + QPoint(0, kBelowPointer), MaxWidth);
  hideTimer_.start(ShowingTimeMs(text));
}

void TJvBalloonHint::CancelHint() {
  hideTimer_.stop();
  if (BalloonWindow* balloon = balloon_.data()) balloon->hide();
}

bool TJvBalloonHint::HintShowing() const {
  const BalloonWindow* balloon = balloon_.data();
  return balloon != nullptr && balloon->isVisible();
}

}  // namespace vitrine
