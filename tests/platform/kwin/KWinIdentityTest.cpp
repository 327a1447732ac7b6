// The identity a native window is shown by and named by on the command
// line: made from KWin's uuid, read back as a person types it, and resolved
// among the session's windows.

#include "platform/kwin/KWinIdentity.h"

#include <gtest/gtest.h>

namespace vitrine::kwin {
namespace {

struct ShortCase {
  const char* internalId;
  const char* shown;
};

TEST(KWinIdentity, ShortFormIsTheUuidsFirstGroupInBraces) {
  const ShortCase cases[] = {
      {"{0f3c5a1e-1234-4abc-8def-0123456789ab}", "{0f3c5a1e}"},
      {"{0F3C5A1E-1234-4ABC-8DEF-0123456789AB}", "{0f3c5a1e}"},  // lower case, as KWin's own form
      {"0f3c5a1e-1234-4abc-8def-0123456789ab", "{0f3c5a1e}"},
      {"", ""},
      {"{0f3c5a1e}", ""},                              // not a whole uuid
      {"{0f3c5a1e-1234-4abc-8def-0123456789a}", ""},   // one digit short
      {"{0f3c5a1e_1234_4abc_8def_0123456789ab}", ""},  // no hyphens
      {"{0f3c5a1g-1234-4abc-8def-0123456789ab}", ""},  // not hexadecimal
  };
  for (const ShortCase& c : cases) EXPECT_EQ(ShortIdentity(c.internalId), c.shown) << c.internalId;
}

struct ParseCase {
  const char* typed;
  std::optional<std::string> identity;
};

TEST(KWinIdentity, ParsesTheShortAndTheWholeFormOnly) {
  const ParseCase cases[] = {
      {"{0f3c5a1e}", "0f3c5a1e"},
      {"0F3C5A1E", "0f3c5a1e"},
      {"{0f3c5a1e-1234-4abc-8def-0123456789ab}", "0f3c5a1e-1234-4abc-8def-0123456789ab"},
      {"0F3C5A1E-1234-4ABC-8DEF-0123456789AB", "0f3c5a1e-1234-4abc-8def-0123456789ab"},
      {"", std::nullopt},
      {"{}", std::nullopt},
      {"1234", std::nullopt},       // a handle in decimal
      {"$04D2", std::nullopt},      // a handle in hexadecimal
      {"{0f3c5a1}", std::nullopt},  // too short
      {"{0f3c5a1e", std::nullopt},  // an unclosed brace
      {"{{0f3c5a1e}}", std::nullopt},
      {"0f3c5a1e-1234", std::nullopt},  // neither form
      {"{0f3c5a1e-1234-4abc-8def-0123456789ab-}", std::nullopt},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseIdentity(c.typed), c.identity) << c.typed;
}

TEST(KWinIdentity, NamesOneWindowOrNone) {
  std::vector<KWinWindow> windows(3);
  windows[0].InternalId = "{0f3c5a1e-1234-4abc-8def-0123456789ab}";
  windows[1].InternalId = "{77777777-0000-4000-8000-000000000001}";
  windows[2].InternalId = "{77777777-0000-4000-8000-000000000002}";  // shares its short form with [1]
  EXPECT_EQ(FindByIdentity(windows, *ParseIdentity(ShortIdentity(windows[0].InternalId))), &windows[0]);
  EXPECT_EQ(FindByIdentity(windows, "0f3c5a1e-1234-4abc-8def-0123456789ab"), &windows[0]);
  EXPECT_EQ(FindByIdentity(windows, "12345678"), nullptr);
  // Two windows of one short form: neither is guessed, the whole uuid tells.
  EXPECT_EQ(FindByIdentity(windows, "77777777"), nullptr);
  EXPECT_EQ(FindByIdentity(windows, "77777777-0000-4000-8000-000000000002"), &windows[2]);
  // Only what ParseIdentity gives names a window, never a bare prefix.
  EXPECT_EQ(FindByIdentity(windows, ""), nullptr);
  EXPECT_EQ(FindByIdentity(windows, "0f3c"), nullptr);
}

}  // namespace
}  // namespace vitrine::kwin
