#pragma once

#include <string>

namespace vitrine {

std::string ReadFileVersion(const std::string& path);

}  // namespace vitrine
