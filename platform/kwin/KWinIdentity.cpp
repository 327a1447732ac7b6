#include "platform/kwin/KWinIdentity.h"

#include <cstddef>

namespace vitrine::kwin {
namespace {

constexpr std::size_t kShortLength = 8;
constexpr std::size_t kUuidLength = 36;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view WithoutBraces(std::string_view text) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') return text.substr(1, text.size() - 2);
  return text;
}

// 8-4-4-4-12 hexadecimal digits, or the first 8 alone.
bool IsUuidForm(std::string_view text) {
  if (text.size() != kShortLength && text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !IsHex(text[i])) return false;
  }
  return true;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = Lower(c);
  return lowered;
}

}  // namespace

std::string ShortIdentity(std::string_view internalId) {
  const std::string_view uuid = WithoutBraces(internalId);
  if (uuid.size() != kUuidLength || !IsUuidForm(uuid)) return {};
  // Appended, not concatenated: gcc 12 at -O3 warns falsely on
  // `"{" + text + "}"` (-Wrestrict).
  std::string shown(1, '{');
  shown += Lowered(uuid.substr(0, kShortLength));
  shown += '}';
  return shown;
}

std::optional<std::string> ParseIdentity(std::string_view text) {
  const std::string_view inner = WithoutBraces(text);
  if (!IsUuidForm(inner)) return std::nullopt;
  return Lowered(inner);
}

const KWinWindow* FindByIdentity(const std::vector<KWinWindow>& windows, std::string_view identity) {
  if (identity.size() != kShortLength && identity.size() != kUuidLength) return nullptr;
  const KWinWindow* found = nullptr;
  for (const KWinWindow& window : windows) {
    const std::string uuid = Lowered(WithoutBraces(window.InternalId));
    if (uuid.size() != kUuidLength || uuid.compare(0, identity.size(), identity) != 0) continue;
    if (found != nullptr) return nullptr;
    found = &window;
  }
  return found;
}

}  // namespace vitrine::kwin
