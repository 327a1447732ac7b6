#include "app/FileVersion.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

namespace vitrine {

std::string TranslationKey(std::uint32_t translation) {
  const std::uint32_t languageFirst = (translation & 0xFFFF) * 65536 + (translation >> 16);
  char key[9];
  std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(languageFirst));
  return key;
}

std::string FileVersionFallback(const FixedFileInfo& info) {
  char text[24];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(info.fileVersionMS >> 16),
                static_cast<unsigned>(info.fileVersionMS & 0xFFFF), static_cast<unsigned>(info.fileVersionLS >> 16),
                static_cast<unsigned>(info.fileVersionLS & 0xFFFF));
  return text;
}

std::string ReadFileVersion(const std::string& path) {
  std::uint32_t handle = 0;
  const std::uint32_t size = GetFileVersionInfoSizeA(path, handle);
  if (size == 0) return {};
  std::vector<std::uint8_t> buffer(size);
  if (!GetFileVersionInfoA(path, handle, size, buffer)) return {};
  const std::span<const std::uint8_t> info(buffer);

  const std::uint8_t* value = nullptr;
  std::uint32_t length = 0;
  // Only the first translation counts: a "FileVersion" under any other is
  // never read.
  std::string key;
  if (VerQueryValueA(info, "\\VarFileInfo\\Translation", value, length)) {
    const auto translations = DecodeTranslations(std::span(value, length));
    if (!translations.empty()) key = TranslationKey(translations.front());
  }

  std::string result;
  if (VerQueryValueA(info, "\\StringFileInfo\\" + key + "\\FileVersion", value, length)) {
    // The text is zero-terminated within `length`; taken byte for byte.
    result.assign(reinterpret_cast<const char*>(value), ::strnlen(reinterpret_cast<const char*>(value), length));
  }

  // Without fixed file information either, the result stays empty, as for a
  // file without version information.
  if (result.empty() && VerQueryValueA(info, "\\", value, length)) {
    if (const auto fixed = DecodeFixedFileInfo(std::span(value, length))) result = FileVersionFallback(*fixed);
  }
  return result;
}

}  // namespace vitrine
