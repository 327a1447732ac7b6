#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vitrine {

// What a help page may hold before it is laid out. The text layout's time
// grows faster than the page: with the depth of its nesting (30,000 levels
// take seconds, 200,000 do not end), the depth of nested tables (each level
// doubles it), and the number of pictures; the help file's own pages are a
// few kilobytes, a dozen levels and two tables deep.
inline constexpr std::size_t kMaxPageBytes = 1u << 20;
inline constexpr int kMaxPageDepth = 256;
inline constexpr int kMaxPageTableDepth = 8;
inline constexpr int kMaxPageElements = 20000;
inline constexpr int kMaxPagePictures = 1000;

// Why the HTML page `html` is beyond those bounds ("its elements are nested
// more than 256 levels deep"), or nothing when it is within them. Counts the
// tags as the HTML reader nests them (elements that take no content or end
// the one before do not nest), in linear time.
std::optional<std::string> PageBeyondBounds(std::string_view html);

}  // namespace vitrine
