#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QColor>
#include <cstdint>

class QWidget;

namespace vitrine {

// Colours as the form designer names them: 0x00BBGGRR values, or a system
// colour: kSystemColorFlag in the top byte, its SystemColor in the lowest.
using TColor = std::uint32_t;

constexpr TColor kSystemColorFlag = 0xFF000000;

// The desktop's colours that the design names, by their index.
enum class SystemColor : std::uint8_t {
  ActiveCaption = 0x02,        // active title bar
  InactiveCaption = 0x03,      // inactive title bar
  Window = 0x05,               // the inside of edits and lists
  WindowText = 0x08,           //
  CaptionText = 0x09,          // active title text
  Highlight = 0x0D,            //
  HighlightText = 0x0E,        //
  BtnFace = 0x0F,              // button face
  BtnShadow = 0x10,            // button shadow
  GrayText = 0x11,             //
  BtnText = 0x12,              // button text
  InactiveCaptionText = 0x13,  // inactive title text
  InfoText = 0x17,             // hint text
  InfoBk = 0x18,               // hint background
};

constexpr TColor SystemTColor(SystemColor index) { return kSystemColorFlag | static_cast<TColor>(index); }
constexpr bool IsSystemColor(TColor color) { return (color & kSystemColorFlag) != 0; }

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clActiveCaption = SystemTColor(SystemColor::ActiveCaption);
constexpr TColor clInactiveCaption = SystemTColor(SystemColor::InactiveCaption);
constexpr TColor clCaptionText = SystemTColor(SystemColor::CaptionText);
constexpr TColor clInfoBk = SystemTColor(SystemColor::InfoBk);
constexpr TColor clInfoText = SystemTColor(SystemColor::InfoText);
constexpr TColor clInactiveCaptionText = SystemTColor(SystemColor::InactiveCaptionText);
constexpr TColor clBtnFace = SystemTColor(SystemColor::BtnFace);
constexpr TColor clBtnText = SystemTColor(SystemColor::BtnText);
constexpr TColor clWindow = SystemTColor(SystemColor::Window);
constexpr TColor clWindowText = SystemTColor(SystemColor::WindowText);
constexpr TColor clHighlight = SystemTColor(SystemColor::Highlight);
constexpr TColor clHighlightText = SystemTColor(SystemColor::HighlightText);
constexpr TColor clBtnShadow = SystemTColor(SystemColor::BtnShadow);
constexpr TColor clGrayText = SystemTColor(SystemColor::GrayText);

// The one place where designer colours become screen colours: a colour of
// the design is itself, a system colour the matching role of the
// application's palette (the desktop's theme).
QColor VclColor(TColor color);

// Fills the widget's background with `color` and sets its text colour.
// Plain text (a system colour, black or white) is made readable on the
// background (ReadableOn); coloured text keeps its colour where it reads
// as large text (3:1), else it is made lighter or darker until it reads.
void SetVclColors(QWidget& widget, TColor background, TColor text = clWindowText);
// The text colour alone, on the background the widget has now.
void SetVclTextColor(QWidget& widget, TColor text);

}  // namespace vitrine
