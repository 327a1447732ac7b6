#pragma once

#include <string>

#include "platform/desktop/WindowFacts.h"

namespace vitrine {

// The details of a window as plain text, one fact a line, in the words the
// X tools use.
std::string WindowDetailsText(const WindowDetails& details);

}  // namespace vitrine
