#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"

namespace vitrine {
namespace {

using Kind = CommandLineRequest::Kind;

CommandLineRequest Parse(std::vector<const char*> words) {
  QStringList arguments{QStringLiteral("vitrine")};
  for (const char* word : words) arguments << QString::fromUtf8(word);
  return ParseCommandLine(arguments);
}

struct ParseCase {
  const char* name;
  std::vector<const char*> words;
  Kind kind;
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesItsKind) {
  const CommandLineRequest request = Parse(GetParam().words);
  EXPECT_EQ(request.kind, GetParam().kind) << request.error.toStdString();
  EXPECT_EQ(request.kind == Kind::UsageError, !request.error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParse,
    ::testing::Values(
        ParseCase{"Nothing", {}, Kind::Window},
        ParseCase{"FormLibraryOptionsOnly", {"-platform", "xcb", "-style", "fusion", "-display", ":3"}, Kind::Window},
        ParseCase{"FormLibraryOptionWithTwoDashes", {"--platform", "xcb", "-reverse"}, Kind::Window},
        ParseCase{"Help", {"--help"}, Kind::Help}, ParseCase{"ShortHelp", {"-h"}, Kind::Help},
        ParseCase{"Version", {"--version"}, Kind::Version}, ParseCase{"UnknownOption", {"--bogus"}, Kind::UsageError},
        ParseCase{"AnArgument", {"picture.png"}, Kind::UsageError},
        ParseCase{"Grab", {"--grab", "0x1a", "--output", "a.png"}, Kind::Grab},
        ParseCase{"GrabWithEquals", {"--grab=$1A", "--output=-", "--frame", "--delay", "0.5"}, Kind::Grab},
        ParseCase{"GrabActive", {"--grab", "active", "--output", "a.bmp"}, Kind::Grab},
        ParseCase{"GrabWithoutOutput", {"--grab", "26"}, Kind::UsageError},
        ParseCase{"GrabWithEmptyOutput", {"--grab", "26", "--output", ""}, Kind::UsageError},
        ParseCase{"GrabOfNoHandle", {"--grab", "window", "--output", "a.png"}, Kind::UsageError},
        ParseCase{"GrabOfZero", {"--grab", "0", "--output", "a.png"}, Kind::UsageError},
        ParseCase{"GrabTwice", {"--grab", "1", "--grab", "2", "--output", "a.png"}, Kind::UsageError},
        ParseCase{"NegativeDelay", {"--grab", "1", "--output", "a.png", "--delay", "-1"}, Kind::UsageError},
        ParseCase{"DelayNotANumber", {"--grab", "1", "--output", "a.png", "--delay", "soon"}, Kind::UsageError},
        ParseCase{"EndlessDelay", {"--grab", "1", "--output", "a.png", "--delay", "inf"}, Kind::UsageError},
        ParseCase{"OutputWithoutGrab", {"--output", "a.png"}, Kind::UsageError},
        ParseCase{"FrameWithoutGrab", {"--frame"}, Kind::UsageError},
        ParseCase{"List", {"--list", "--show-not-visible", "--handles", "--hex", "--main", "--child"}, Kind::List},
        ParseCase{"ListAsTsv", {"--list", "--format=tsv"}, Kind::List},
        ParseCase{"ListInAnUnknownFormat", {"--list", "--format=xml"}, Kind::UsageError},
        ParseCase{"ListOptionWithoutList", {"--hex"}, Kind::UsageError},
        ParseCase{"GrabAndList", {"--list", "--grab", "1", "--output", "a.png"}, Kind::UsageError}),
    [](const ::testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

TEST(CommandLine, GrabRequestCarriesWhatWasAsked) {
  const CommandLineRequest request =
      Parse({"--grab=$1A", "--output", "-", "--frame", "--delay", "2.5", "-display", ":7"});
  EXPECT_EQ(request.target, CommandLineRequest::Target::Handle);
  EXPECT_EQ(request.handle, 0x1Au);
  EXPECT_EQ(request.output, "-");
  EXPECT_TRUE(request.frame);
  EXPECT_DOUBLE_EQ(request.delaySeconds, 2.5);
  EXPECT_EQ(request.displayName, ":7");
  EXPECT_EQ(Parse({"--grab", "pick", "--output", "a.png"}).target, CommandLineRequest::Target::Pick);
}

TEST(CommandLine, ListOptionsAreTheTreeOptions) {
  const CommandLineRequest request = Parse({"--list", "--hex", "--child", "--format", "tsv"});
  EXPECT_FALSE(request.options.Visible);
  EXPECT_FALSE(request.options.Handls);
  EXPECT_TRUE(request.options.Hex);
  EXPECT_FALSE(request.options.Main);
  EXPECT_TRUE(request.options.Chiled);
  EXPECT_TRUE(request.tsv);
}

// A word's bytes, whatever they are, reach the request as given: file
// names in other encodings stay apart, and what is UTF-8 reads as text.
TEST(CommandLine, WordsKeepTheirBytes) {
  struct Word {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  const Word words[] = {
      {"ascii", "plain.png", true},
      {"two-byte", "\xc3\xa9t\xc3\xa9.png", true},
      {"four-byte", "\xf0\x9f\x98\x80.png", true},
      {"latin-1", "\xe9t\xe9.png", false},
      {"another latin-1", "\xe8t\xe8.png", false},
      {"overlong", "\xc0\xaf.png", false},
      {"encoded surrogate", "\xed\xa0\x80.png", false},
      {"encoded held byte", "\xed\xb3\xa9.png", false},
      {"cut sequence", "a\xe2\x82", false},
      {"lone continuation", "\x80\xbf", false},
      {"past the last code point", "\xf4\x90\x80\x80", false},
  };
  std::vector<QString> seen;
  for (const Word& word : words) {
    SCOPED_TRACE(word.name);
    const char* argv[] = {"vitrine", "--grab", "1", "--output", word.bytes.c_str()};
    const QStringList arguments = ArgumentsFromBytes(5, argv);
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(ArgumentBytes(arguments[4]), word.bytes);
    EXPECT_EQ(arguments[4] == QString::fromStdString(word.bytes), word.utf8);
    EXPECT_EQ(ParseCommandLine(arguments).output, word.bytes);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), arguments[4]), 0) << "two names made one";
    seen.push_back(arguments[4]);
  }
}

// The real program, run as a shell user runs it, without any display.
testing::CapturedRun RunProgram(std::vector<std::string> words) {
  return testing::RunCapturing(VITRINE_PROGRAM, std::move(words));
}

TEST(ProgramCommandLine, HelpAndVersionAnswerOnStandardOutput) {
  const testing::CapturedRun help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, UsageText().toStdString());
  EXPECT_TRUE(help.err.empty());
  const testing::CapturedRun version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vitrine " VITRINE_PROGRAM_VERSION "\n");
}

TEST(ProgramCommandLine, AUsageErrorIsOneLineAndTheUsageOnStandardErrorWithStatus2) {
  const char* const cases[][4] = {{"--bogus"}, {"picture.png"}, {"--grab", "nothing", "--output", "a.png"}};
  for (const auto& words : cases) {
    std::vector<std::string> argv;
    for (const char* word : words) {
      if (word != nullptr) argv.emplace_back(word);
    }
    const testing::CapturedRun run = RunProgram(argv);
    EXPECT_EQ(run.status, 2) << words[0];
    EXPECT_TRUE(run.out.empty());
    const std::string usage = UsageText().toStdString();
    ASSERT_GT(run.err.size(), usage.size());
    const std::string first = run.err.substr(0, run.err.size() - usage.size());
    EXPECT_EQ(run.err.substr(first.size()), usage);
    EXPECT_TRUE(first.starts_with("vitrine: ")) << first;
    EXPECT_EQ(first.find('\n'), first.size() - 2) << first;  // the line, then an empty one
  }
}

TEST(ProgramCommandLine, WithoutADisplayTheGrabSaysSoWithStatus1) {
  const testing::CapturedRun run = RunProgram({"--grab", "26", "--output", "a.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vitrine: needs an X11 display: DISPLAY is not set\n");
}

}  // namespace
}  // namespace vitrine
