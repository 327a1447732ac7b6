#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vitrine {

// One entry of a help file's table of contents or index: its name, the page
// it opens (a path inside the help file, "" for a heading without a page)
// and the entries below it.
struct SiteMapEntry {
  std::string name;
  std::string local;
  std::vector<SiteMapEntry> children;
};

// Reads a sitemap (the contents file .hhc or the index file .hhk of a
// compiled help file): nested <UL> lists whose <LI> items hold an
// <OBJECT type="text/sitemap"> with "Name" and "Local" parameters. Tag and
// parameter names are case-insensitive; character entities in values are
// decoded. Lists nested deeper than kMaxSiteMapDepth levels add their
// entries to the deepest level. Anything else is passed over, so malformed
// input gives what could be read and never fails. Linear time.
std::vector<SiteMapEntry> ParseSiteMap(std::string_view text);

// The nesting a sitemap keeps: far beyond any real table of contents, and
// shallow enough for the tree views (which lay their rows out recursively)
// and for the entries' own destruction.
inline constexpr int kMaxSiteMapDepth = 64;

}  // namespace vitrine
