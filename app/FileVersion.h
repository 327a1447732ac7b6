#pragma once

#include <cstdint>
#include <string>

#include "platform/version/VersionInfo.h"

namespace vitrine {

// The version string of the executable at `path`, read afresh from its
// version information: the "FileVersion" string of its first translation,
// else the fixed file version as "major.minor.release.build"; "" when the
// file has neither (or no readable version information).
std::string ReadFileVersion(const std::string& path);

// "040D04E7" for a translation entry with language 0x040D in its low 16 bits
// and code page 0x04E7 in its high 16 bits.
std::string TranslationKey(std::uint32_t translation);

// "65535.1.0.40000": the four unsigned 16-bit parts of the fixed file version.
std::string FileVersionFallback(const FixedFileInfo& info);

}  // namespace vitrine
