#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exceptions.h"

namespace vitrine {
namespace {

struct TextCase {
  const char* name;
  const char* message;
  const char* shown;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, PeriodRule) { EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(Cases, ErrorBoxTextTest,
                         ::testing::Values(TextCase{"LetterGetsAPeriod", "abc", "abc."},
                                           TextCase{"PeriodStays", "abc.", "abc."},
                                           TextCase{"ExclamationBelowPeriodStays", "abc!", "abc!"},
                                           TextCase{"SpaceBelowPeriodStays", "abc ", "abc "},
                                           TextCase{"CommaBelowPeriodStays", "abc,", "abc,"},
                                           TextCase{"SlashAbovePeriodGetsOne", "C:/", "C:/."},
                                           TextCase{"DigitGetsAPeriod", "error 5", "error 5."},
                                           TextCase{"NonAsciiLastCharacterGetsOne", "caf\xC3\xA9", "caf\xC3\xA9."},
                                           TextCase{"EmptyStaysEmpty", "", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

struct TitleCase {
  const char* name;
  const char* path;
  const char* title;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, NameWithoutFolderCutAtFirstDotRestLowerCase) {
  EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplicationTitleTest,
                         ::testing::Values(TitleCase{"CutAtFirstDot", "/x/My.Tool.exe", "My"},
                                           TitleCase{"UpperCaseAfterTheFirstLowered", "/usr/bin/VITRINE", "Vitrine"},
                                           TitleCase{"FirstCharacterKeptAsItIs", "/opt/vitrine", "vitrine"},
                                           TitleCase{"NoFolder", "Grabber.bin", "Grabber"},
                                           TitleCase{"DotInFolderIgnored", "/a.b/ToolName", "Toolname"},
                                           TitleCase{"LeadingDotGivesEmpty", "/x/.hidden", ""}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vitrine
