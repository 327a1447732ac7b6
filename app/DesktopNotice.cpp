#include "app/DesktopNotice.h"

#include <cstdio>

#include "app/Main.h"
#include "platform/qt/StatusBar.h"

namespace vitrine {

void ShowDesktopNotice(TChooseForm& form, const std::string& sentence) {
  std::fprintf(stderr, "vitrine: %s\n", sentence.c_str());
  const QString text = QString::fromStdString(sentence);
  form.StatusBar1->SetPanelText(1, text);
  form.StatusBar1->SetTipText(1, text);
}

}  // namespace vitrine
