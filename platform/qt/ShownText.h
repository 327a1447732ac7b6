#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QString>
#include <QStringView>
#include <string>

namespace vitrine {

// Window texts come from other programs and are shown as text, never as
// layout: each control character (C0, DEL, C1) and each bidirectional
// embedding, override or isolate control (U+202A to U+202E, U+2066 to
// U+2069) becomes U+FFFD, as a single-byte text shows a character it has no
// glyph for. So a line feed cannot break a row, and "invoice\u202Egpj.exe"
// cannot pass itself off as "invoiceexe.jpg".
QString ShownText(QStringView text);

// The same for a UTF-8 text (a node's caption).
QString ShownText(const std::string& utf8);

}  // namespace vitrine
