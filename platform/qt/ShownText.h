#pragma once

#include <QString>
#include <QStringView>
#include <string>

namespace vitrine {

// Window texts come from other programs and are shown as text, never as
// layout: each control character (C0, DEL, C1), the line and paragraph
// separators (U+2028, U+2029), each bidirectional embedding, override or
// isolate control (U+202A to U+202E, U+2066 to U+2069) and each direction
// mark (U+200E, U+200F, U+061C) becomes U+FFFD, as a single-byte text shows
// a character it has no glyph for. So a line feed cannot break a row, and
// "invoice\u202Egpj.exe" cannot pass itself off as "invoiceexe.jpg".
QString ShownText(QStringView text);

// The same for a UTF-8 text (a node's caption).
QString ShownText(const std::string& utf8);

}  // namespace vitrine
