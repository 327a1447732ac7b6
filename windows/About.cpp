#include "windows/About.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/Connect.h"
#include "platform/qt/DpiScale.h"
#include "platform/qt/ErrorBox.h"
#include "platform/qt/UrlLabel.h"
#include "platform/qt/VclColors.h"
#include "platform/qt/VclFont.h"
#include "windows/AboutPicture.h"

// The maker's notice and web address are build settings (VITRINE_MAKER_*).
#ifndef VITRINE_MAKER_NOTICE
#error "VITRINE_MAKER_NOTICE is set by the build"
#endif
#ifndef VITRINE_MAKER_URL
#error "VITRINE_MAKER_URL is set by the build"
#endif

namespace vitrine {

TAboutBox* AboutBox = nullptr;

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(VersionReader readVersion)
    : TModalForm(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      readVersion_(std::move(readVersion)) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  const DpiScale s = DpiScale::ForScreen();
  const auto place = [&s](QWidget& w, int x, int y, int width, int height) {
    w.setGeometry(s(x), s(y), s(width), s(height));
  };
  setFont(VclFont(QStringLiteral("MS Sans Serif"), -14, fsNone, s));
  SetVclColors(*this, clBtnFace, clWindowText);

  // A raised inner bevel inside a lowered outer one.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  place(*Panel1, 0, 1, 393, 198);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setPixmap(QPixmap::fromImage(DrawAboutPicture()));
  // Stretched to its place, proportions not kept.
  ProgramIcon->setScaledContents(true);
  place(*ProgramIcon, 10, 10, 149, 119);

  ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Vitrine"),
                          VclFont(QStringLiteral("MS Sans Serif"), -20, fsBold | fsUnderline, s));
  place(*ProductName, 162, 20, 228, 25);
  Version =
      MakeLabel(Panel1, "Version", QStringLiteral("Version"), VclFont(QStringLiteral("MS Sans Serif"), -17, fsBold, s));
  Version->move(s(236), s(59));
  Copyright = MakeLabel(Panel1, "Copyright", QStringLiteral(VITRINE_MAKER_NOTICE),
                        VclFont(QStringLiteral("MS Sans Serif"), -17, fsBold, s));
  place(*Copyright, 10, 128, 233, 20);

  ProUrlLabel1 = new TProUrlLabel(Panel1);
  ProUrlLabel1->setObjectName(QStringLiteral("ProUrlLabel1"));
  ProUrlLabel1->setText(QStringLiteral(VITRINE_MAKER_URL));
  ProUrlLabel1->SetLink(QStringLiteral(VITRINE_MAKER_URL));
  ProUrlLabel1->setAlignment(Qt::AlignCenter);
  ProUrlLabel1->setFont(VclFont(QStringLiteral("Tahoma"), -23, fsBold | fsUnderline, s));
  // Docked at the bottom inside the two bevels.
  place(*ProUrlLabel1, 2, 168, 389, 28);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setFont(VclFont(QStringLiteral("MS Sans Serif"), -15, fsBold, s));
  OKButton->setDefault(true);
  place(*OKButton, 150, 203, 92, 31);
  Connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });

  setFixedSize(s(399), s(240));
  RunGuarded([this] { FormCreate(); });
}

void TAboutBox::FormCreate() {
  Version->setText(QStringLiteral("Ver ") + QString::fromStdString(readVersion_ ? readVersion_() : std::string()));
  Version->adjustSize();
}

// Nothing of the box outlives it; the close goes on as the platform does it.
void TAboutBox::FormClose() {}

void TAboutBox::closeEvent(QCloseEvent* event) {
  RunGuarded([this] { FormClose(); });
  TModalForm::closeEvent(event);
}

void ShowAboutBox(VersionReader readVersion) {
  ShowModalOnce(
      AboutBox, [&readVersion] { return std::make_unique<TAboutBox>(std::move(readVersion)); },
      [](TAboutBox& box) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
          const QRect area = screen->availableGeometry();
          box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
        }
      });
}

}  // namespace vitrine
