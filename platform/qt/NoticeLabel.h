#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QLabel>

namespace vitrine {

// A label that tells why something did not happen: assistive technology
// meets it as a notification named by its text, and hears it when it is
// shown (the form library reports a widget's showing by itself).
class NoticeLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit NoticeLabel(const QString& text, QWidget* parent = nullptr);
};

}  // namespace vitrine
