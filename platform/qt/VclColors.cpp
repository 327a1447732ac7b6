#include "platform/qt/VclColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include "platform/qt/Contrast.h"

namespace vitrine {

namespace {

// The system colours are the desktop's: each one is the matching role of
// the application's palette, so a dark desktop theme makes the whole
// window dark, not half of it.
QColor PaletteColor(TColor color) {
  const QPalette palette = QGuiApplication::palette();
  switch (static_cast<SystemColor>(color & 0xFFu)) {
    case SystemColor::ActiveCaption:
      return palette.color(QPalette::Active, QPalette::Highlight);
    case SystemColor::CaptionText:
    case SystemColor::HighlightText:
      // Made readable: Qt's own palette has white on a light blue.
      return ReadableOn(palette.color(QPalette::Active, QPalette::Highlight),
                        palette.color(QPalette::Active, QPalette::HighlightedText));
    case SystemColor::InactiveCaption:
      return palette.color(QPalette::Mid);
    case SystemColor::InactiveCaptionText:
      return ReadableOn(palette.color(QPalette::Mid), palette.color(QPalette::WindowText));
    case SystemColor::InfoText:
      return palette.color(QPalette::ToolTipText);
    case SystemColor::InfoBk:
      return palette.color(QPalette::ToolTipBase);
    case SystemColor::Window:
      return palette.color(QPalette::Base);
    case SystemColor::WindowText:
      return palette.color(QPalette::Text);
    case SystemColor::Highlight:
      return palette.color(QPalette::Active, QPalette::Highlight);
    case SystemColor::BtnShadow:
      return palette.color(QPalette::Mid);
    case SystemColor::GrayText:
      return palette.color(QPalette::Disabled, QPalette::Text);
    case SystemColor::BtnText:
      return palette.color(QPalette::ButtonText);
    case SystemColor::BtnFace:
      break;
  }
  // The button face, and any index the design does not use.
  return palette.color(QPalette::Window);
}

// Plain text: a system colour, or the design's black or white. Such text
// follows its background (ReadableOn); a coloured text (a red notice, a
// blue link) is the design's own and keeps its colour.
bool IsPlainText(TColor color) {
  return IsSystemColor(color) || (color & 0xFFFFFFu) == clBlack || (color & 0xFFFFFFu) == clWhite;
}

// Large text (the design's coloured texts are all large and bold) reads
// from this contrast on.
constexpr double kLargeTextContrast = 3.0;

// The design's `text` colour as drawn on `background`. Plain text becomes
// black or white where it would not read; a coloured text (a red notice, a
// blue link) keeps its colour where it reads as large text, and is
// otherwise lightened on a dark background or darkened on a light one
// until it reads, so that it stays the colour it was.
QColor ReadableText(const QColor& background, TColor text) {
  const QColor ink = VclColor(text);
  if (IsPlainText(text)) return ReadableOn(background, ink);
  if (ContrastRatio(background, ink) >= kLargeTextContrast) return ink;
  return StandingOut(ink, background, kReadableContrast);
}

}  // namespace

QColor VclColor(TColor color) {
  if (IsSystemColor(color)) return PaletteColor(color);
  return {static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
          static_cast<int>((color >> 16) & 0xFFu)};
}

void SetVclColors(QWidget& widget, TColor background, TColor text) {
  const QColor fill = VclColor(background);
  // The design's black on the desktop's dark window, or a dark theme's
  // light text on a sky-blue panel of the design's, would not read: plain
  // text then becomes black or white, whichever reads.
  const QColor ink = ReadableText(fill, text);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, fill);
  palette.setColor(QPalette::Button, fill);
  palette.setColor(QPalette::WindowText, ink);
  palette.setColor(QPalette::ButtonText, ink);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

void SetVclTextColor(QWidget& widget, TColor text) {
  QPalette palette = widget.palette();
  const QColor ink = ReadableText(palette.color(widget.backgroundRole()), text);
  // Text is also what is drawn on the widget's own inside (Base): an edit's
  // letters, a check box's mark.
  const QColor inside = ReadableText(palette.color(QPalette::Base), text);
  palette.setColor(QPalette::WindowText, ink);
  palette.setColor(QPalette::Text, inside);
  palette.setColor(QPalette::ButtonText, ink);
  widget.setPalette(palette);
}

}  // namespace vitrine
