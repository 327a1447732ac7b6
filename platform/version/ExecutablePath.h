#pragma once

#include <string>

namespace vitrine {

// Absolute path of the running program's executable file, "" when the system
// cannot tell.
std::string OwnExecutablePath();

}  // namespace vitrine
