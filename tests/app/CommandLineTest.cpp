#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLineRun.h"
#include "tests/support/FakeDesktop.h"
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
        ParseCase{"GrabWithoutAFileNamed", {"--grab", "26"}, Kind::Grab},
        ParseCase{"GrabIntoTheLastWord", {"--grab", "26", "a.png"}, Kind::Grab},
        ParseCase{"GrabWithShortOptions", {"--grab", "root", "-o", "a.png", "-d", "1"}, Kind::Grab},
        ParseCase{"GrabNamingTheFileTwice", {"--grab", "26", "-o", "a.png", "b.png"}, Kind::UsageError},
        ParseCase{"GrabIntoTwoFiles", {"--grab", "26", "a.png", "b.png"}, Kind::UsageError},
        ParseCase{"GrabIntoAnEmptyLastWord", {"--grab", "26", ""}, Kind::UsageError},
        ParseCase{"QualityForJpeg", {"--grab", "1", "a.JPG", "--quality", "1"}, Kind::Grab},
        ParseCase{"QualityForAnUnknownFormatIsLeftToTheGrab", {"--grab", "1", "a.gif", "--quality", "9"}, Kind::Grab},
        ParseCase{"QualityZero", {"--grab", "1", "a.jpg", "--quality", "0"}, Kind::UsageError},
        ParseCase{"QualityPast100", {"--grab", "1", "a.jpg", "--quality", "101"}, Kind::UsageError},
        ParseCase{"QualityNotWhole", {"--grab", "1", "a.jpg", "--quality", "9.5"}, Kind::UsageError},
        ParseCase{"QualityForPng", {"--grab", "1", "a.png", "--quality", "50"}, Kind::UsageError},
        ParseCase{"QualityOnStandardOutput", {"--grab", "1", "--quality", "50"}, Kind::UsageError},
        ParseCase{"QualityWithoutGrab", {"--quality", "50"}, Kind::UsageError},
        ParseCase{"ShortDelayWithoutGrab", {"-d", "3"}, Kind::UsageError},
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
        ParseCase{"ListAsJson", {"--list", "--format", "json"}, Kind::List},
        ParseCase{"ListFiltered", {"--list", "--name", "x", "--class", "", "--pid", "12"}, Kind::List},
        ParseCase{"PidNotANumber", {"--list", "--pid", "firefox"}, Kind::UsageError},
        ParseCase{"PidZero", {"--list", "--pid", "0"}, Kind::UsageError},
        ParseCase{"NameTwice", {"--list", "--name", "a", "--name", "b"}, Kind::UsageError},
        ParseCase{"ClassWithoutList", {"--class", "XTerm"}, Kind::UsageError},
        ParseCase{"NameWithoutListIsTheFormLibrarys", {"-name", "other"}, Kind::Window},
        ParseCase{"ListInAnUnknownFormat", {"--list", "--format=xml"}, Kind::UsageError},
        ParseCase{"ListOptionWithoutList", {"--hex"}, Kind::UsageError},
        ParseCase{"GrabAndList", {"--list", "--grab", "1", "--output", "a.png"}, Kind::UsageError},
        ParseCase{"Info", {"--info", "0x1a"}, Kind::Info},
        ParseCase{"InfoAsJson", {"--info", "active", "--format=json"}, Kind::Info},
        ParseCase{"InfoAsJsonl", {"--info", "root", "--format=jsonl"}, Kind::UsageError},
        ParseCase{"InfoOfAPick", {"--info", "pick"}, Kind::UsageError},
        ParseCase{"InfoWithAFile", {"--info", "1", "a.png"}, Kind::UsageError},
        ParseCase{"Watch", {"--watch", "26", "--children"}, Kind::Watch},
        ParseCase{"WatchAsJsonl", {"--watch=$1A", "--format", "jsonl"}, Kind::Watch},
        ParseCase{"WatchAsJson", {"--watch", "1", "--format=json"}, Kind::UsageError},
        ParseCase{"WatchAndInfo", {"--watch", "1", "--info", "1"}, Kind::UsageError},
        ParseCase{"ChildrenWithoutWatch", {"--info", "1", "--children"}, Kind::UsageError},
        ParseCase{"GrabWithAFormat", {"--grab", "1", "--format=json"}, Kind::UsageError}),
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
  EXPECT_EQ(request.jpegQuality, 90);
  EXPECT_EQ(Parse({"--grab", "pick", "--output", "a.png"}).target, CommandLineRequest::Target::Pick);
  EXPECT_EQ(Parse({"--grab", "root"}).target, CommandLineRequest::Target::Root);
  EXPECT_EQ(Parse({"--grab", "1"}).output, "");
  const CommandLineRequest shortly = Parse({"--grab", "1", "-d", "0.25", "--quality", "35", "--", "-a.jpg"});
  EXPECT_EQ(shortly.output, "-a.jpg");
  EXPECT_DOUBLE_EQ(shortly.delaySeconds, 0.25);
  EXPECT_EQ(shortly.jpegQuality, 35);
  // A name in braces, for the desktop to resolve; a brace alone is none.
  for (const char* mode : {"--grab", "--info"}) {
    const CommandLineRequest named = Parse({mode, "{1a2b3c4d}"});
    EXPECT_EQ(named.target, CommandLineRequest::Target::Handle) << mode;
    EXPECT_EQ(named.handleName, "{1a2b3c4d}") << mode;
    EXPECT_EQ(named.handle, 0u) << mode;
    EXPECT_EQ(Parse({mode, "{}"}).kind, CommandLineRequest::Kind::UsageError) << mode;
  }
}

// A bare number is a decimal handle, as always; its digits read as
// hexadecimal are kept for the message when it names no window.
TEST(CommandLine, ABareNumberKeepsItsHexadecimalReading) {
  struct Case {
    const char* word;
    HWND handle;
    std::optional<HWND> hexReading;
  };
  const Case cases[] = {
      {"400016", 400016, 0x400016}, {"0x400016", 0x400016, std::nullopt},     {"$400016", 0x400016, std::nullopt},
      {"9", 9, std::nullopt},       {"4294967295", 0xFFFFFFFF, std::nullopt},
  };
  for (const Case& c : cases) {
    const CommandLineRequest request = Parse({"--grab", c.word});
    ASSERT_EQ(request.kind, Kind::Grab) << c.word;
    EXPECT_EQ(request.handle, c.handle) << c.word;
    EXPECT_EQ(request.hexReading, c.hexReading) << c.word;
  }
}

// The line a usage error prints names what was wrong as the user wrote it.
TEST(CommandLine, UsageErrorsNameTheWordAsWritten) {
  struct Case {
    std::vector<const char*> words;
    const char* error;
  };
  const Case cases[] = {
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--list", "-q"}, "unknown option '-q'"},
      {{"--grab"}, "missing value after '--grab'"},
      {{"-o", "a.png"}, "--output needs --grab"},
      {{"--list", "--grab", "1"}, "--grab and --list cannot be combined"},
      {{"shot.png"}, "unexpected argument 'shot.png' (to grab a window into it: --grab WINDOW shot.png)"},
      {{"--list", "extra"}, "unexpected argument 'extra'"},
      {{"--grab", "1", "a.png", "-o", "b.png"}, "the file is named twice: 'a.png' and --output"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.words).error.toStdString(), c.error) << c.words[0];
}

TEST(CommandLine, ListOptionsAreTheTreeOptions) {
  const CommandLineRequest request =
      Parse({"--list", "--hex", "--child", "--format", "tsv", "--name", "Ter", "--class", "xterm", "--pid", "77"});
  EXPECT_FALSE(request.options.Visible);
  EXPECT_FALSE(request.options.Handls);
  EXPECT_TRUE(request.options.Hex);
  EXPECT_FALSE(request.options.Main);
  EXPECT_TRUE(request.options.Chiled);
  EXPECT_EQ(request.format, CommandLineRequest::Format::Tsv);
  EXPECT_EQ(request.filter.name, QStringLiteral("Ter"));
  EXPECT_EQ(request.filter.className, QStringLiteral("xterm"));
  EXPECT_EQ(request.filter.pid, 77u);
  EXPECT_FALSE(Parse({"--list"}).filter.Any());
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
// What the command line wrote to its error stream.
std::string Written(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  return text;
}

// On a desktop without the role a request needs, the command line says so
// in one line naming the desktop's reason, ends with status 1 and does
// nothing else: no pick begun, no file written.
TEST(CommandLine, ARoleTheDesktopLacksIsSaidWithStatus1) {
  FakeDesktop windows;
  const HWND window = windows.Add(0, "Shown");
  BareDesktop desktop(windows);
  const std::filesystem::path output = std::filesystem::temp_directory_path() / "vitrine-absent-role-test.png";
  std::filesystem::remove(output);
  const std::string handle = std::to_string(window);
  const std::string noPick = desktop.Picker().Absence();
  const std::string noProperties = desktop.Watcher().Absence(Watched::Properties);
  const std::string noEvents = desktop.Watcher().Absence(Watched::Events);
  const struct {
    const char* name;
    std::vector<const char*> words;
    int (*run)(const CommandLineRequest&, Desktop&, std::FILE*);
    std::string said;
  } cases[] = {
      {"a pick", {"--grab", "pick", "--output", output.c_str()}, RunGrabRequest, "cannot pick a window: " + noPick},
      {"the properties",
       {"--info", handle.c_str()},
       RunInfoRequest,
       "cannot read the properties of windows: " + noProperties},
      {"the events", {"--watch", handle.c_str()}, RunWatchRequest, "cannot watch the events of windows: " + noEvents},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const CommandLineRequest request = Parse(row.words);
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(row.run(request, desktop, errors), kExitFailure);
    const std::string said = Written(errors);
    std::fclose(errors);
    EXPECT_NE(said.find(row.said + "\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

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

// As the core utilities do: one line that says what was wrong, one that
// says where the help is, nothing on standard output.
TEST(ProgramCommandLine, AUsageErrorIsOneLineAndWhereTheHelpIsWithStatus2) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  const Case cases[] = {
      {{"--bogus"}, "vitrine: unknown option '--bogus'\n"},
      {{"picture.png"},
       "vitrine: unexpected argument 'picture.png' (to grab a window into it: --grab WINDOW "
       "picture.png)\n"},
      {{"--grab", "nothing", "--output", "a.png"},
       "vitrine: 'nothing' is no window handle (decimal, 0x or $ hexadecimal, active, pick, root or a {name})\n"},
  };
  for (const Case& c : cases) {
    const testing::CapturedRun run = RunProgram(c.words);
    EXPECT_EQ(run.status, 2) << c.line;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err, c.line + "Try 'vitrine --help' for more information.\n");
  }
}

TEST(ProgramCommandLine, WithoutADisplayTheGrabSaysSoWithStatus1) {
  const testing::CapturedRun run = RunProgram({"--grab", "26", "--output", "a.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vitrine: needs an X11 display: DISPLAY is not set\n");
}

}  // namespace
}  // namespace vitrine
