#include "platform/base/Exceptions.h"

namespace vitrine {

std::string ErrorBoxText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    message += '.';
  }
  return message;
}

std::string ApplicationTitle(std::string_view executablePath) {
  if (const auto slash = executablePath.find_last_of('/'); slash != std::string_view::npos) {
    executablePath.remove_prefix(slash + 1);
  }
  std::string title(executablePath.substr(0, executablePath.find('.')));
  for (std::size_t i = 1; i < title.size(); ++i) {
    const char c = title[i];
    if (c >= 'A' && c <= 'Z') title[i] = static_cast<char>(c - 'A' + 'a');
  }
  return title;
}

}  // namespace vitrine
