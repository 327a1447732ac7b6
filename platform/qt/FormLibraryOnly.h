#pragma once

// Included first by every header of the form library: its controls are
// reached only by the targets that link vitrine_platform_qt (the windows, the
// program, their tests), which define VITRINE_FORM_LIBRARY. Logic code
// reaches the window system through platform/'s plain interfaces instead.
#ifndef VITRINE_FORM_LIBRARY
#error \
    "platform/qt is the form library over Qt, for the targets that link vitrine_platform_qt: logic folders (inventory/, grab/, export/, platform's plain code) reach it only through platform/'s plain interfaces"
#endif
