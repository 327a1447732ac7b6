#include "platform/version/VersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/version/ElfSection.h"
#include "platform/version/ExecutablePath.h"
#include "tests/support/VersionFixtures.h"

namespace vitrine {
namespace {

using testing::Bytes;

std::optional<std::string> QueryText(std::span<const std::uint8_t> info, const std::string& path) {
  const std::uint8_t* value = nullptr;
  std::uint32_t length = 0;
  if (!VerQueryValueA(info, path, value, length)) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(value);
  return std::string(text, ::strnlen(text, length));
}

TEST(VersionInfo, OwnExecutableCarriesTheProgramInformation) {
  const std::string path = OwnExecutablePath();
  std::uint32_t handle = 7;
  const std::uint32_t size = GetFileVersionInfoSizeA(path, handle);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, handle, size, info));

  const std::uint8_t* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(VerQueryValueA(info, "\\VarFileInfo\\Translation", value, length));
  EXPECT_EQ(DecodeTranslations(std::span(value, length)), std::vector<std::uint32_t>{0x04E7040D});

  const std::pair<const char*, const char*> strings[] = {
      {"FileVersion", VITRINE_PROGRAM_VERSION},
      {"ProductVersion", "1.0.0.0"},
      {"ProductName", "Vitrine"},
      {"FileDescription", "Vitrine"},
      {"InternalName", "Vitrine"},
      {"OriginalFilename", "Vitrine"},
      {"LegalTrademarks", "Vitrine"},
      {"CompanyName", "Vitrine Developers"},
      {"LegalCopyright", "Copyright (C) 2026 Vitrine Developers"},
  };
  for (const auto& [name, expected] : strings) {
    EXPECT_EQ(QueryText(info, std::string("\\StringFileInfo\\040D04E7\\") + name), expected) << name;
  }

  ASSERT_TRUE(VerQueryValueA(info, "\\", value, length));
  const auto fixed = DecodeFixedFileInfo(std::span(value, length));
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->fileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->fileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->productVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->productVersionLS, 0x00000001u);
}

TEST(VersionInfo, QueryPaths) {
  const Bytes info =
      testing::WriteBlob(
          testing::VersionTree(
              {std::array<std::uint16_t, 4>{1, 2, 3, 4}, {}, {{0x04E7040D}}, {{"040D04E7", {{"FileVersion", "1.2"}}}}}))
          .bytes;
  struct Case {
    const char* path;
    bool found;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"\\", true, 52},
      {"", true, 52},
      {"\\VarFileInfo\\Translation", true, 4},
      {"\\StringFileInfo\\040D04E7\\FileVersion", true, 4},
      {"\\stringfileinfo\\040d04e7\\FILEVERSION", true, 4},
      {"StringFileInfo\\040D04E7\\FileVersion", true, 4},
      {"\\StringFileInfo\\\\FileVersion", false, 0},
      {"\\StringFileInfo\\040D04E7\\FileVersion\\", false, 0},
      {"\\StringFileInfo\\040D04E7\\FileVersio", false, 0},
      {"\\StringFileInfo", false, 0},  // a block without a value
      {"\\VarFileInfo\\Translation\\x", false, 0},
  };
  for (const auto& c : cases) {
    const std::uint8_t* value = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(VerQueryValueA(info, c.path, value, length), c.found) << c.path;
    if (c.found) {
      EXPECT_EQ(length, c.length) << c.path;
    }
  }
}

TEST(VersionInfo, FillChecksTheBuffer) {
  const testing::TempDir dir;
  const Bytes blob =
      testing::WriteBlob(testing::VersionTree({std::array<std::uint16_t, 4>{1, 2, 3, 4}, {}, std::nullopt, {}})).bytes;
  const std::string path = dir.Write("elf", testing::ElfWithVersion(blob).bytes);
  std::uint32_t handle = 0;
  const std::uint32_t size = GetFileVersionInfoSizeA(path, handle);
  ASSERT_EQ(size, blob.size());

  std::vector<std::uint8_t> small(size - 1);
  EXPECT_FALSE(GetFileVersionInfoA(path, handle, size, small));
  EXPECT_FALSE(GetFileVersionInfoA(path, handle, 0, small));

  std::vector<std::uint8_t> large(size + 8, 0xEE);
  ASSERT_TRUE(GetFileVersionInfoA(path, handle, size + 4, large));
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), large.begin()));
  EXPECT_EQ(std::vector<std::uint8_t>(large.begin() + size, large.begin() + size + 4), std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(large.back(), 0xEE);  // nothing written past `size`
}

TEST(FindElfSection, FindsTheExactNameInEveryFormat) {
  const Bytes payload{1, 2, 3, 4, 5};
  for (const bool is64 : {false, true}) {
    for (const bool bigEndian : {false, true}) {
      const auto elf =
          testing::WriteElf({{".vitrine.version.old", {9}}, {".vitrine.versio", {9, 9}}, {".vitrine.version", payload}},
                            {is64, bigEndian});
      const MemoryByteSource file(elf.bytes);
      const auto extent = FindElfSection(file, ".vitrine.version");
      ASSERT_TRUE(extent) << is64 << bigEndian;
      EXPECT_EQ(Bytes(elf.bytes.begin() + static_cast<std::ptrdiff_t>(extent->offset),
                      elf.bytes.begin() + static_cast<std::ptrdiff_t>(extent->offset + extent->size)),
                payload);
      EXPECT_FALSE(FindElfSection(file, ".vitrine"));
    }
  }
}

}  // namespace
}  // namespace vitrine
