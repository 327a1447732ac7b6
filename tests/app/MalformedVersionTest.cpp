// Damaged and hostile files: every cut and every lying length must give "no
// version information" or a value the file really holds, and never a read
// outside the buffer (the asan preset runs these under AddressSanitizer).
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "app/FileVersion.h"
#include "platform/version/VersionInfo.h"
#include "tests/support/VersionFixtures.h"

namespace vitrine {
namespace {

using testing::Bytes;

const testing::VersionContent kContent{std::array<std::uint16_t, 4>{9, 8, 7, 6},
                                       {},
                                       {{0x04E7040D}},
                                       {{"040D04E7", {{"ProductVersion", "1.0"}, {"FileVersion", "3.1.4.1"}}}}};

const char* const kQueries[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040D04E7\\FileVersion",
                                "\\StringFileInfo\\040D04E7\\ProductVersion"};

// Every query on `info` either fails or gives a value inside `info`; texts
// end inside it.
void ExpectQueriesStayInside(const Bytes& info, const std::string& what) {
  for (const char* query : kQueries) {
    const std::uint8_t* value = nullptr;
    std::uint32_t length = 0;
    if (!VerQueryValueA(info, query, value, length)) continue;
    ASSERT_GE(value, info.data()) << what << query;
    ASSERT_LE(length, static_cast<std::size_t>(info.data() + info.size() - value)) << what << query;
  }
}

TEST(MalformedVersionInfo, EveryCutOfTheBlobGivesNothing) {
  const Bytes blob = testing::WriteBlob(testing::VersionTree(kContent)).bytes;
  const testing::TempDir dir;
  for (std::size_t cut = 0; cut < blob.size(); ++cut) {
    // An exact-size heap copy, so that a read past its end trips ASan.
    const Bytes part(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(IsWellFormedVersionInfo(part)) << cut;
    for (const char* query : kQueries) {
      const std::uint8_t* value = nullptr;
      std::uint32_t length = 0;
      EXPECT_FALSE(VerQueryValueA(part, query, value, length)) << cut << query;
    }
    EXPECT_EQ(ReadFileVersion(dir.Write("cut", testing::ElfWithVersion(part).bytes)), "") << cut;
  }
  EXPECT_EQ(ReadFileVersion(dir.Write("whole", testing::ElfWithVersion(blob).bytes)), "3.1.4.1");
}

TEST(MalformedVersionInfo, EveryCutOfTheElfFileGivesNothing) {
  const testing::TempDir dir;
  for (const bool is64 : {false, true}) {
    const Bytes file =
        testing::ElfWithVersion(testing::WriteBlob(testing::VersionTree(kContent)).bytes, {is64, false}).bytes;
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_EQ(ReadFileVersion(dir.Write("cut", part)), "") << is64 << ' ' << cut;
    }
  }
}

TEST(MalformedVersionInfo, LyingBlockLengthsGiveNothingOrATrueValue) {
  const auto blob = testing::WriteBlob(testing::VersionTree(kContent));
  const std::set<std::string> trueResults{"", "3.1.4.1", "9.8.7.6"};
  const testing::TempDir dir;
  for (const std::size_t field : blob.lengthFields) {
    const std::size_t original = std::size_t{blob.bytes[field]} | std::size_t{blob.bytes[field + 1]} << 8;
    for (const std::size_t lie : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{6}, std::size_t{7},
                                  original - 1, original + 1, original + 4, std::size_t{0xFFFF}}) {
      Bytes bytes = blob.bytes;
      bytes[field] = static_cast<std::uint8_t>(lie & 0xFF);
      bytes[field + 1] = static_cast<std::uint8_t>((lie >> 8) & 0xFF);
      const std::string what = "field at " + std::to_string(field) + " = " + std::to_string(lie) + ": ";
      ExpectQueriesStayInside(bytes, what);
      const std::string result = ReadFileVersion(dir.Write("lie", testing::ElfWithVersion(bytes).bytes));
      EXPECT_TRUE(trueResults.contains(result)) << what << result;
    }
  }
}

TEST(MalformedVersionInfo, LyingElfFieldsGiveNothing) {
  const Bytes blob = testing::WriteBlob(testing::VersionTree(kContent)).bytes;
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  struct Lie {
    const char* name;
    std::size_t (*field)(const testing::ElfFile&);
    std::size_t width;  // 0: the file's word size
    std::uint64_t value;
  };
  const auto shoff = [](const testing::ElfFile& f) { return f.shoffAt; };
  const auto shentsize = [](const testing::ElfFile& f) { return f.shentsizeAt; };
  const auto shnum = [](const testing::ElfFile& f) { return f.shnumAt; };
  const auto shstrndx = [](const testing::ElfFile& f) { return f.shstrndxAt; };
  const auto versionName = [](const testing::ElfFile& f) { return f.sectionHeaderAt[1] + f.nameAt; };
  const auto versionOffset = [](const testing::ElfFile& f) { return f.sectionHeaderAt[1] + f.offsetAt; };
  const auto versionSize = [](const testing::ElfFile& f) { return f.sectionHeaderAt[1] + f.sizeAt; };
  const auto namesOffset = [](const testing::ElfFile& f) { return f.sectionHeaderAt[2] + f.offsetAt; };
  const auto namesSize = [](const testing::ElfFile& f) { return f.sectionHeaderAt[2] + f.sizeAt; };
  const Lie lies[] = {
      {"no section table", shoff, 0, 0},
      {"table past the end", shoff, 0, 1 << 20},
      {"table offset wraps", shoff, 0, kHuge},
      {"entries too small", shentsize, 2, 16},
      {"entries huge", shentsize, 2, 0xFFFF},
      {"no sections", shnum, 2, 0},
      {"too many sections", shnum, 2, 0xFFFF},
      {"names index out of range", shstrndx, 2, 3},
      {"names index reserved", shstrndx, 2, 0xFFFF},
      {"no names index", shstrndx, 2, 0},
      {"name offset wraps", versionName, 4, 0xFFFFFFFF},
      {"name offset past the names", versionName, 4, 200},
      {"section offset wraps", versionOffset, 0, kHuge},
      {"section past the end", versionOffset, 0, 1 << 20},
      {"section size wraps", versionSize, 0, kHuge},
      {"section size huge", versionSize, 0, std::uint64_t{1} << 40},
      {"section shorter than its blob", versionSize, 0, 8},
      {"empty section", versionSize, 0, 0},
      {"names offset wraps", namesOffset, 0, kHuge},
      {"names size huge", namesSize, 0, 0xFFFFFFFF},
      {"names cut before the wanted name", namesSize, 0, 4},
  };
  const testing::TempDir dir;
  for (const bool is64 : {false, true}) {
    for (const auto& lie : lies) {
      auto elf = testing::ElfWithVersion(blob, {is64, false});
      const std::size_t width = lie.width != 0 ? lie.width : (is64 ? 8 : 4);
      elf.Patch(lie.field(elf), width, lie.value);
      EXPECT_EQ(ReadFileVersion(dir.Write("lie", elf.bytes)), "") << lie.name << (is64 ? " (64-bit)" : " (32-bit)");
    }
  }
}

}  // namespace
}  // namespace vitrine
