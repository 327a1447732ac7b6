#pragma once

#include <string>

namespace vitrine {

std::string OwnExecutablePath();

}  // namespace vitrine
