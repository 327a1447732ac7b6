// Starting another program: it gets the descriptors handed to it under
// their numbers and nothing else of ours, the usual signals, and a program
// that cannot run is an error; its owner reaps it.
#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/OwnedDescriptor.h"

namespace vitrine {
namespace {

struct PipeEnds {
  OwnedDescriptor read;
  OwnedDescriptor write;
};

PipeEnds Pipe() {
  std::array<int, 2> ends{-1, -1};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return {};
  return {OwnedDescriptor(ends[0]), OwnedDescriptor(ends[1])};
}

// A file in memory holding `content`, read from its start, close-on-exec.
OwnedDescriptor FileWith(const std::string& content) {
  OwnedDescriptor file(memfd_create("vitrine-spawn", MFD_CLOEXEC));
  if (!file || write(file.Get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
      lseek(file.Get(), 0, SEEK_SET) != 0) {
    return {};
  }
  return file;
}

// Reads from `fd` until its end, or until `lines` lines have come.
std::string ReadLines(int fd, std::size_t lines = SIZE_MAX) {
  std::string text;
  char byte = 0;
  std::size_t seen = 0;
  while (seen < lines) {
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text += byte;
    if (byte == '\n') ++seen;
  }
  return text;
}

// The probe's lines by what comes before their ": ".
std::map<std::string, std::string> Fields(const std::string& report) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    at = end == std::string::npos ? report.size() : end + 1;
  }
  return fields;
}

// Descriptors a library may leave open across exec: a file, a pipe, a
// duplicate of standard output, a high number. None reaches a child.
class StrayDescriptors {
 public:
  StrayDescriptors() {
    strays_.emplace_back(open("/proc/self/exe", O_RDONLY));
    std::array<int, 2> ends{-1, -1};
    if (pipe(ends.data()) == 0) {
      strays_.emplace_back(ends[0]);
      strays_.emplace_back(ends[1]);
    }
    strays_.emplace_back(dup(STDOUT_FILENO));
    strays_.emplace_back(fcntl(strays_.front().Get(), F_DUPFD, 900));
  }
  bool Open() const {
    for (const OwnedDescriptor& stray : strays_) {
      if (!stray || (fcntl(stray.Get(), F_GETFD) & FD_CLOEXEC) != 0) return false;
    }
    return strays_.size() == 5;
  }

 private:
  std::vector<OwnedDescriptor> strays_;
};

struct HandedFile {
  std::string content;
  int number;    // in the child
  int sourceAt;  // the number it has here; -1: wherever it was opened
};

struct HandingCase {
  const char* name;
  std::vector<HandedFile> files;
  const char* descriptors;  // what the child has
};

void PrintTo(const HandingCase& row, std::ostream* out) { *out << row.name; }

class Handing : public ::testing::TestWithParam<HandingCase> {};

TEST_P(Handing, TheChildHasTheHandedDescriptorsUnderTheirNumbersAndNoOthers) {
  const StrayDescriptors strays;
  ASSERT_TRUE(strays.Open());
  PipeEnds report = Pipe();
  ASSERT_TRUE(report.read && report.write);
  SpawnRequest request{VITRINE_SPAWN_PROBE, {}, {{report.write.Get(), STDOUT_FILENO}}};
  std::vector<OwnedDescriptor> files;
  for (const HandedFile& file : GetParam().files) {
    OwnedDescriptor made = FileWith(file.content);
    ASSERT_TRUE(made);
    if (file.sourceAt >= 0) {
      ASSERT_EQ(fcntl(file.sourceAt, F_GETFD), -1) << file.sourceAt << " is taken here";
      ASSERT_EQ(dup3(made.Get(), file.sourceAt, O_CLOEXEC), file.sourceAt);
      made.Reset(file.sourceAt);
    }
    request.handed.push_back({made.Get(), file.number});
    request.arguments.push_back(std::to_string(file.number));
    files.push_back(std::move(made));
  }

  Spawned probe = Spawn(request);
  ASSERT_EQ(probe.error, 0);
  ASSERT_TRUE(probe.child);
  report.write.Reset();
  const std::map<std::string, std::string> fields = Fields(ReadLines(report.read.Get()));
  EXPECT_EQ(probe.child.Wait(), 0);

  EXPECT_EQ(fields.at("descriptors"), GetParam().descriptors);
  for (const HandedFile& file : GetParam().files) {
    EXPECT_EQ(fields.at(std::to_string(file.number)), file.content) << "descriptor " << file.number;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Handing,
                         ::testing::Values(HandingCase{"OnlyTheStandardThree", {}, "0 1 2"},
                                           HandingCase{"StandardInputReplaced", {{"input", 0, -1}}, "0 1 2"},
                                           HandingCase{"ANumberPastAGap", {{"fifth", 5, -1}}, "0 1 2 5"},
                                           // Filled one after the other, the first would
                                           // overwrite the second's source.
                                           HandingCase{"SourcesThatAreEachOthersNumbers",
                                                       {{"first", 21, 20}, {"second", 20, 21}},
                                                       "0 1 2 20 21"},
                                           // Close-on-exec here, it must stay open there.
                                           HandingCase{"ASourceUnderItsOwnNumber", {{"same", 22, 22}}, "0 1 2 22"}),
                         [](const ::testing::TestParamInfo<HandingCase>& row) { return row.param.name; });

// Puts the dispositions and the mask of the calling thread back on the way
// out.
class SignalsChanged {
 public:
  SignalsChanged(std::vector<int> ignored, std::vector<int> blocked) : ignored_(std::move(ignored)) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : ignored_) sigaction(signal, &ignore, &before_[signal]);
    sigset_t block;
    sigemptyset(&block);
    for (const int signal : blocked) sigaddset(&block, signal);
    pthread_sigmask(SIG_BLOCK, &block, &mask_);
  }
  SignalsChanged(const SignalsChanged&) = delete;
  SignalsChanged& operator=(const SignalsChanged&) = delete;
  ~SignalsChanged() {
    for (const int signal : ignored_) sigaction(signal, &before_[signal], nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  std::vector<int> ignored_;
  std::map<int, struct sigaction> before_;
  sigset_t mask_{};
};

TEST(ChildProcess, StartsWithEverySignalAtItsDefaultAndNoneBlocked) {
  PipeEnds report = Pipe();
  ASSERT_TRUE(report.read && report.write);
  std::map<std::string, std::string> fields;
  {
    // The program ignores the first two so that its writes report them; a
    // user may start it ignoring the others.
    const SignalsChanged changed({SIGPIPE, SIGXFSZ, SIGHUP, SIGINT, SIGUSR1}, {SIGCHLD, SIGTERM, SIGUSR2});
    Spawned probe = Spawn({VITRINE_SPAWN_PROBE, {}, {{report.write.Get(), STDOUT_FILENO}}});
    ASSERT_EQ(probe.error, 0);
    report.write.Reset();
    fields = Fields(ReadLines(report.read.Get()));
    EXPECT_EQ(probe.child.Wait(), 0);
  }
  // Signals 1 to 31; the C library's own two above them it sets itself.
  constexpr unsigned long long kStandardSignals = (1ull << 31) - 1;
  ASSERT_FALSE(fields["ignored"].empty());
  EXPECT_EQ(std::stoull(fields["ignored"], nullptr, 16) & kStandardSignals, 0u) << fields["ignored"];
  EXPECT_EQ(fields["blocked"], "0000000000000000");
}

struct FailureCase {
  const char* name;
  std::string program;
  int error;
  bool closedDescriptor = false;  // hands a number that is open nowhere
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, IsAnErrorAndNoChild) {
  const std::filesystem::path plain =
      std::filesystem::temp_directory_path() / ("vitrine-spawn-plain-" + std::to_string(getpid()));
  {
    std::FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\nexit 0\n", f);
    std::fclose(f);
  }
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string program = GetParam().program;
  if (program == "<plain file>") program = plain.string();
  SpawnRequest request{program, {"argument"}, {}};
  if (GetParam().closedDescriptor) {
    const int closed = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 700);
    ASSERT_GE(closed, 0);
    close(closed);
    request.handed.push_back({closed, 3});
  }
  Spawned spawned = Spawn(request);
  std::filesystem::remove(plain);
  EXPECT_EQ(spawned.error, GetParam().error);
  EXPECT_FALSE(spawned.child);
  EXPECT_EQ(spawned.child.Wait(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, Failure,
                         ::testing::Values(FailureCase{"MissingProgram", "/nonexistent/vitrine-program", ENOENT},
                                           FailureCase{"RelativePath", "bin/true", EINVAL},
                                           FailureCase{"EmptyPath", "", EINVAL}, FailureCase{"Folder", "/", EACCES},
                                           // Even for root: a file without execute bits is no program.
                                           FailureCase{"FileThatMayNotBeRun", "<plain file>", EACCES},
                                           FailureCase{"ClosedDescriptorHanded", VITRINE_SPAWN_PROBE, EBADF, true}),
                         [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

bool Waitable(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST(ChildProcess, AChildStillRunningWhenItsOwnerGoesIsEndedAndReaped) {
  PipeEnds report = Pipe();
  PipeEnds never = Pipe();  // its writer stays here: the probe's read never ends
  ASSERT_TRUE(report.read && report.write && never.read && never.write);
  pid_t pid = -1;
  {
    Spawned probe =
        Spawn({VITRINE_SPAWN_PROBE, {"0"}, {{never.read.Get(), STDIN_FILENO}, {report.write.Get(), STDOUT_FILENO}}});
    ASSERT_EQ(probe.error, 0);
    pid = probe.child.Id();
    report.write.Reset();
    // Its first three lines: it runs, and waits on its input.
    EXPECT_EQ(Fields(ReadLines(report.read.Get(), 3)).count("blocked"), 1u);
    EXPECT_TRUE(Waitable(pid));
  }
  EXPECT_FALSE(Waitable(pid));
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace vitrine
