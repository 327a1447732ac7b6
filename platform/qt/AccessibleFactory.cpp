#include "platform/qt/AccessibleFactory.h"

#include <QAccessible>
#include <mutex>

#include "platform/qt/ImgView32Accessible.h"
#include "platform/qt/NoticeLabelAccessible.h"
#include "platform/qt/StatusBarAccessible.h"
#include "platform/qt/TreeViewAccessible.h"

namespace vitrine {

namespace {

QAccessibleInterface* Create(const QString& /*className*/, QObject* object) {
  if (auto* tree = qobject_cast<TreeView*>(object)) return new TreeViewAccessible(tree);
  if (auto* bar = qobject_cast<StatusBar*>(object)) return new StatusBarAccessible(bar);
  if (auto* view = qobject_cast<TImgView32*>(object)) return new ImgView32Accessible(view);
  if (auto* notice = qobject_cast<NoticeLabel*>(object)) return new NoticeLabelAccessible(notice);
  return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&Create); });
}

}  // namespace vitrine
