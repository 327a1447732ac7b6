#include "platform/qt/NoticeLabel.h"

#include "platform/qt/AccessibleFactory.h"

namespace vitrine {

NoticeLabel::NoticeLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { InstallAccessibleFactory(); }

}  // namespace vitrine
