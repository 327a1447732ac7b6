#include "export/ExportFailures.h"

#include <filesystem>
#include <system_error>

namespace vitrine {

std::string JpegErrorText(int code) { return "JPEG error #" + std::to_string(code); }

std::string ReasonText(int error) {
  std::string text = std::system_category().message(error);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.back());
    if (c != ' ' && c != '.' && c >= 0x20 && c != 0x7F) break;
    text.pop_back();
  }
  return text;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;  // no current folder: the name as given
  return absolute.lexically_normal().string();
}

EFCreateError CreateFailure(const std::string& path, int error) {
  return EFCreateError("Cannot create file \"" + AbsolutePath(path) + "\". " + ReasonText(error));
}

Exception NoSpaceFailure(const std::string& path) {
  return Exception("Not enough space to save \"" + AbsolutePath(path) + "\"");
}

EFCreateError NoPipeReaderFailure(const std::string& path) {
  return EFCreateError("Cannot create file \"" + AbsolutePath(path) + "\". No program reads from the pipe");
}

Exception PipeStalledFailure(const std::string& path) {
  return Exception("The program reading the pipe \"" + AbsolutePath(path) + "\" stopped taking data");
}

}  // namespace vitrine
