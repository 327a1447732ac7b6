#include "app/FileVersion.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/version/ExecutablePath.h"
#include "tests/support/VersionFixtures.h"

namespace vitrine {
namespace {

using testing::Bytes;
using testing::ElfFormat;
using testing::StringTable;
using testing::TempDir;
using testing::VersionContent;
using testing::WriteBlob;

constexpr std::uint32_t kHebrew1255 = 0x04E7040D;  // code page 0x04E7 << 16 | language 0x040D

Bytes BlobOf(const VersionContent& content) { return WriteBlob(testing::VersionTree(content)).bytes; }

TEST(ReadFileVersion, OwnExecutableGivesItsFileVersion) {
  EXPECT_EQ(ReadFileVersion(OwnExecutablePath()), VITRINE_PROGRAM_VERSION);
}

// Release packaging strips executables; the version must survive that.
TEST(ReadFileVersion, SurvivesStripping) {
  const TempDir dir;
  const std::string copy = dir.Path() + "/stripped";
  std::filesystem::copy_file(OwnExecutablePath(), copy);
  ASSERT_EQ(std::system(("strip --strip-all '" + copy + "'").c_str()), 0);
  EXPECT_EQ(ReadFileVersion(copy), VITRINE_PROGRAM_VERSION);
}

struct CraftedCase {
  const char* name;
  VersionContent content;
  std::string expected;
  ElfFormat format = {};
};

TEST(ReadFileVersion, CraftedFiles) {
  const std::array<std::uint16_t, 4> big{65535, 1, 0, 40000};
  const CraftedCase cases[] = {
      {"FileVersion with commas and spaces is returned unchanged",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", "2, 5, 0, 7"}}}}},
       "2, 5, 0, 7"},
      {"same from a 32-bit file",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", "2, 5, 0, 7"}}}}},
       "2, 5, 0, 7",
       {false, false}},
      {"same from a big-endian 64-bit file",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", "2, 5, 0, 7"}}}}},
       "2, 5, 0, 7",
       {true, true}},
      {"same from a big-endian 32-bit file",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", "2, 5, 0, 7"}}}}},
       "2, 5, 0, 7",
       {false, true}},
      {"text ends at its terminating zero",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", std::string("3.1\0rest", 8)}}}}},
       "3.1"},
      {"empty FileVersion falls back to unsigned fixed parts",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", ""}, {"ProductVersion", "9"}}}}},
       "65535.1.0.40000"},
      {"missing FileVersion falls back to the fixed version",
       {big, {}, {{kHebrew1255}}, {{"040D04E7", {{"ProductVersion", "9"}}}}},
       "65535.1.0.40000"},
      {"only the first translation is read",
       {big, {}, {{kHebrew1255, 0x04B00409}}, {{"040D04E7", {}}, {"040904B0", {{"FileVersion", "7.7"}}}}},
       "65535.1.0.40000"},
      {"first translation wins when both have one",
       {big,
        {},
        {{0x04B00409, kHebrew1255}},
        {{"040D04E7", {{"FileVersion", "1"}}}, {"040904B0", {{"FileVersion", "2"}}}}},
       "2"},
      {"key is language then code page",
       {big, {}, {{kHebrew1255}}, {{"04E7040D", {{"FileVersion", "swapped"}}}}},
       "65535.1.0.40000"},
      {"no translation table",
       {big, {}, std::nullopt, {{"040D04E7", {{"FileVersion", "1.2.3.4"}}}}},
       "65535.1.0.40000"},
      {"translation table shorter than one entry",
       {big, {}, std::vector<std::uint32_t>{}, {{"040D04E7", {{"FileVersion", "1.2.3.4"}}}}},
       "65535.1.0.40000"},
      {"no strings at all", {std::array<std::uint16_t, 4>{1, 2, 3, 4}, {}, std::nullopt, {}}, "1.2.3.4"},
      {"neither FileVersion nor fixed information",
       {std::nullopt, {}, {{kHebrew1255}}, {{"040D04E7", {{"ProductVersion", "9"}}}}},
       ""},
      {"FileVersion without fixed information",
       {std::nullopt, {}, {{kHebrew1255}}, {{"040D04E7", {{"FileVersion", "5.0"}}}}},
       "5.0"},
  };
  const TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const auto elf = testing::ElfWithVersion(BlobOf(c.content), c.format);
    EXPECT_EQ(ReadFileVersion(dir.Write("case" + std::to_string(n++), elf.bytes)), c.expected) << c.name;
  }
}

TEST(ReadFileVersion, FilesWithoutVersionInformationGiveEmpty) {
  const TempDir dir;
  const Bytes good = BlobOf({std::array<std::uint16_t, 4>{1, 2, 3, 4}, {}, std::nullopt, {}});
  // The fixed information follows the 6-byte header and "VS_VERSION_INFO\0".
  Bytes badSignature = good;
  badSignature.at(24) ^= 0xFF;
  Bytes garbage(200, 0xA5);
  Bytes oversized = good;
  oversized.resize(64 * 1024 + 4, 0);
  Bytes wrongRootKey = good;
  wrongRootKey[6] = 'X';

  ASSERT_EQ(::mkfifo((dir.Path() + "/pipe").c_str(), 0600), 0);
  const std::pair<const char*, std::string> cases[] = {
      {"missing file", dir.Path() + "/missing"},
      {"folder", dir.Path()},
      {"named pipe (must not hang)", dir.Path() + "/pipe"},
      {"empty file", dir.Write("empty", {})},
      {"text file", dir.Write("text", Bytes{'#', '!', '/', 'b', 'i', 'n'})},
      {"ELF without the section", dir.Write("nosection", testing::WriteElf({{".text", {0x90, 0xC3}}}).bytes)},
      {"only similar names",
       dir.Write("similar", testing::WriteElf({{".vitrine.version.old", good}, {".vitrine.versio", good}}).bytes)},
      {"section without file bytes", dir.Write("nobits", testing::WriteElf({{".vitrine.version", good, 8}}).bytes)},
      {"garbage in the section", dir.Write("garbage", testing::ElfWithVersion(garbage).bytes)},
      {"fixed information without its signature", dir.Write("signature", testing::ElfWithVersion(badSignature).bytes)},
      {"wrong root key", dir.Write("rootkey", testing::ElfWithVersion(wrongRootKey).bytes)},
      {"section above the size cap", dir.Write("oversized", testing::ElfWithVersion(oversized).bytes)},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(ReadFileVersion(path), "") << name;
}

}  // namespace
}  // namespace vitrine
