#include "platform/qt/ShownText.h"

#include <string>

namespace vitrine {

namespace {

bool IsLayoutControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029 ||               // line and paragraph separators
         c == 0x200E || c == 0x200F || c == 0x061C;  // the direction marks
}

}  // namespace

QString ShownText(QStringView text) {
  QString shown = text.toString();
  // All of them are single UTF-16 units, outside the surrogate ranges.
  for (QChar& c : shown) {
    if (IsLayoutControl(c.unicode())) c = QChar::ReplacementCharacter;
  }
  return shown;
}

QString ShownText(const std::string& utf8) {
  return ShownText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace vitrine
