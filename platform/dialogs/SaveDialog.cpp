#include "platform/dialogs/SaveDialog.h"

namespace vitrine {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<SaveDialogFilterPair> ParseSaveDialogFilter(const std::string& filter) {
  std::vector<SaveDialogFilterPair> pairs;
  if (filter.empty()) return pairs;
  const std::vector<std::string> items = Split(filter, '|');
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    SaveDialogFilterPair pair{items[i], {}};
    for (const std::string& pattern : Split(items[i + 1], ';')) {
      if (std::string p = Trimmed(pattern); !p.empty()) pair.patterns.push_back(std::move(p));
    }
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

}  // namespace vitrine
