// Where the real program's output goes when its standard descriptors are
// not what a terminal gives: closed, full, a pipe nobody reads, a file-size
// limit; and what --output names besides a plain file: a link to standard
// output, a pipe, a name in another encoding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/ExportFiles.h"
#include "tests/support/Patterns.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;
using testing::TestClient;
using WindowSpec = TestClient::WindowSpec;

// What one standard descriptor of the program is.
enum class Stream {
  Captured,    // a pipe this test reads to its end (input: one that ends at once)
  Closed,      // not open at all
  Full,        // /dev/full
  ReaderGone,  // a pipe whose reader has closed it
  File,        // standard output only: the file "stdout" in the scratch folder
};

struct Streams {
  Stream in = Stream::Captured;
  Stream out = Stream::Captured;
  Stream err = Stream::Captured;
};

struct Ended {
  int status = -1;  // the exit status; -1 when it was killed or did not end
  std::string out;
  std::string err;
};

// The longest a run may take before the test calls it hung: far above
// what any of these runs needs on a loaded machine.
constexpr auto kHangBound = std::chrono::seconds(60);

class ProgramStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = client_.Create(WindowSpec{.x = 30, .y = 40, .width = 160, .height = 120});
    ASSERT_TRUE(client_.MapAndWait(window_));
    picture_ = testing::NoisePicture(160, 120);
    client_.Draw(window_, picture_);
    ASSERT_TRUE(client_.Sync());
  }

  std::string Window() const { return "0x" + HandleHex(window_); }

  // Runs the program with `words` and `streams` (and a file-size limit of
  // `fileSizeLimit` bytes), redrawing the test's window whenever it is
  // exposed, and reading `fifo` (when named) as a reader of that pipe.
  Ended RunWith(const std::vector<std::string>& words, Streams streams, rlim_t fileSizeLimit = RLIM_INFINITY,
                const std::string& fifo = {}, std::string* fromFifo = nullptr) {
    Ended run;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return run;
    }
    // Read from before the start, so that the program finds a reader.
    const int fifoFd = fifo.empty() ? -1 : open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (streams.out == Stream::ReaderGone) {
      close(outPipe[0]);
      outPipe[0] = -1;
    }
    const std::string outFile = folder_ / "stdout";
    std::vector<std::string> argv{VITRINE_PROGRAM};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& word : argv) args.push_back(word.data());
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      // Only calls that are safe after a fork, then the program.
      const auto place = [&outFile](int fd, Stream stream, int pipeEnd) {
        int opened = -1;
        switch (stream) {
          case Stream::Captured:
          case Stream::ReaderGone:
            opened = pipeEnd;
            break;
          case Stream::Closed:
            close(fd);
            return true;
          case Stream::Full:
            opened = open("/dev/full", O_WRONLY);
            break;
          case Stream::File:
            opened = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        }
        return opened >= 0 && dup2(opened, fd) == fd;
      };
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (!place(0, streams.in, inPipe[0]) || !place(1, streams.out, outPipe[1]) ||
          !place(2, streams.err, errPipe[1]) || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(125);
      }
      // As a shell starts it: the signals at their defaults.
      signal(SIGPIPE, SIG_DFL);
      execv(args[0], args.data());
      _exit(126);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    // Nothing to read: the program's input ends at once.
    close(inPipe[1]);
    if (pid < 0) {
      ADD_FAILURE() << "fork";
      return run;
    }
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    xcb_connection_t* c = client_.get();
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    std::map<int, std::string*> reading{{errPipe[0], &run.err}};
    if (outPipe[0] >= 0) reading[outPipe[0]] = &run.out;
    if (fifoFd >= 0) reading[fifoFd] = fromFifo;
    bool over = false;
    while (!over || !reading.empty()) {
      std::vector<pollfd> fds{{ended, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
      for (const auto& [fd, into] : reading) fds.push_back({fd, POLLIN, 0});
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) {
        ADD_FAILURE() << "the program did not end within " << kHangBound.count() << " s";
        kill(pid, SIGKILL);
        break;
      }
      if ((fds[0].revents & POLLIN) != 0) over = true;
      while (const xcb::Owned<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        if ((event->response_type & 0x7F) == XCB_EXPOSE) client_.Draw(window_, picture_);
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        char buffer[65536];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        if (n > 0) {
          reading[fds[i].fd]->append(buffer, static_cast<std::size_t>(n));
        } else {
          close(fds[i].fd);
          reading.erase(fds[i].fd);
        }
      }
      // Once the program has ended the pipe holds all it will get; one that
      // no writer opened would never say that it ended.
      if (over && reading.count(fifoFd) == 1) {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(fifoFd, buffer, sizeof buffer)) > 0) fromFifo->append(buffer, static_cast<std::size_t>(n));
        close(fifoFd);
        reading.erase(fifoFd);
      }
    }
    for (const auto& [fd, into] : reading) close(fd);
    if (ended >= 0) close(ended);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (streams.out == Stream::File) run.out = AsText(ReadBytes(outFile));
    return run;
  }

  static std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

  // The picture as an ordinary grab into a file writes it.
  std::string ReferencePng() {
    const std::string path = reference_ / "reference.png";
    const Ended run = RunWith({"--grab", Window(), "--output", path}, {});
    EXPECT_EQ(run.status, 0) << run.err;
    return AsText(ReadBytes(path));
  }

  TestClient client_;
  xcb_window_t window_ = 0;
  Bitmap32 picture_;
  ScratchFolder folder_;
  ScratchFolder reference_;
};

// A descriptor the program was started without is no place for the X
// connection: the program ends at once with the status of what it did, and
// refuses where its output is the point.
TEST_F(ProgramStreams, ClosedStandardDescriptorsNeverCarryTheOutput) {
  const std::string png = ReferencePng();
  const std::string closedOutput = "vitrine: standard output is closed: give the program somewhere to write to\n";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Streams streams;
    int status;
    std::string err;  // "*" for any
  };
  const Case cases[] = {
      {"list without output", {"--list"}, {.out = Stream::Closed}, 2, closedOutput},
      {"help without output", {"--help"}, {.out = Stream::Closed}, 2, closedOutput},
      {"grab to standard output without it",
       {"--grab", Window(), "--output", "-"},
       {.out = Stream::Closed},
       2,
       closedOutput},
      // With no file named, the picture would go to standard output or
      // its name be printed there.
      {"grab without a file and without output", {"--grab", Window()}, {.out = Stream::Closed}, 2, closedOutput},
      {"failed grab without errors",
       {"--grab", "0x1", "--output", folder_ / "none.png"},
       {.err = Stream::Closed},
       1,
       ""},
      {"usage error without errors", {"--bogus"}, {.err = Stream::Closed}, 2, ""},
      {"list without input", {"--list", "--format=tsv", "--main"}, {.in = Stream::Closed}, 0, ""},
      {"list without errors", {"--list", "--format=tsv", "--main"}, {.err = Stream::Closed}, 0, ""},
      {"grab to standard output without input or errors",
       {"--grab", Window(), "--output", "-"},
       {.in = Stream::Closed, .err = Stream::Closed},
       0,
       ""},
      {"grab to a file without any",
       {"--grab", Window(), "--output", folder_ / "all-closed.png"},
       {Stream::Closed, Stream::Closed, Stream::Closed},
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended run = RunWith(c.words, c.streams);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.words[0] == "--list" && c.status == 0) {
      EXPECT_NE(run.out.find(Window() + '\t'), std::string::npos) << run.out;
    }
    if (c.words.back() == "-" && c.status == 0) {
      EXPECT_EQ(run.out, png);
    }
  }
  EXPECT_EQ(AsText(ReadBytes(folder_ / "all-closed.png")), png);
}

// Each refused write names what was written to and the system's reason.
TEST_F(ProgramStreams, AFailedWriteSaysWhereAndWhy) {
  const std::string png = ReferencePng();
  ASSERT_GT(png.size(), 2048u);
  const std::string file = folder_ / "limited.png";
  const auto toOutput = [](const char* reason) {
    return "vitrine: cannot write to standard output: " + std::string(reason) + "\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> words;
    Stream out;
    rlim_t fileSizeLimit;
    std::string err;
  };
  const Case cases[] = {
      {"list into a full device", {"--list"}, Stream::Full, RLIM_INFINITY, toOutput("No space left on device")},
      {"help into a full device", {"--help"}, Stream::Full, RLIM_INFINITY, toOutput("No space left on device")},
      {"picture into a full device",
       {"--grab", Window(), "--output", "-"},
       Stream::Full,
       RLIM_INFINITY,
       toOutput("No space left on device")},
      {"list into a pipe nobody reads", {"--list"}, Stream::ReaderGone, RLIM_INFINITY, toOutput("Broken pipe")},
      {"picture into a pipe nobody reads",
       {"--grab", Window(), "--output", "-"},
       Stream::ReaderGone,
       RLIM_INFINITY,
       toOutput("Broken pipe")},
      {"picture into a file past the size limit",
       {"--grab", Window(), "--output", "-"},
       Stream::File,
       1024,
       toOutput("File too large")},
      {"picture saved past the size limit",
       {"--grab", Window(), "--output", file},
       Stream::Captured,
       1024,
       "vitrine: cannot write \"" + file + "\": File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ended run = RunWith(c.words, {.out = c.out}, c.fileSizeLimit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A name that is no plain file is written into, not replaced; a name in
// another encoding is the name written.
TEST_F(ProgramStreams, OutputNamesReachWhatTheyName) {
  const std::string png = ReferencePng();
  const std::string link = folder_ / "to-stdout.png";
  ASSERT_EQ(symlink("/dev/stdout", link.c_str()), 0);
  const std::string fifo = folder_ / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const Ended intoPipe = RunWith({"--grab", Window(), "--output", link}, {});
  EXPECT_EQ(intoPipe.status, 0) << intoPipe.err;
  EXPECT_EQ(intoPipe.out, png) << "through the link into the pipe that is standard output";
  const Ended intoFile = RunWith({"--grab", Window(), "--output", link}, {.out = Stream::File});
  EXPECT_EQ(intoFile.status, 0) << intoFile.err;
  EXPECT_EQ(intoFile.out, png) << "through the link into the file that is standard output";
  std::string read;
  const Ended intoFifo = RunWith({"--grab", Window(), "--output", fifo}, {}, RLIM_INFINITY, fifo, &read);
  EXPECT_EQ(intoFifo.status, 0) << intoFifo.err;
  EXPECT_EQ(read, png);

  // Two names that only their non-UTF-8 bytes tell apart.
  const std::vector<std::string> names{"\xe8t\xe8.png", "\xe9t\xe9.png"};
  for (const std::string& name : names) {
    const Ended run = RunWith({"--grab", Window(), "--output", folder_ / name}, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(AsText(ReadBytes(folder_ / name)), png);
  }
  struct stat info {};
  EXPECT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays";
  EXPECT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe stays";
  const std::vector<std::string> expected{"pipe.png", "stdout", "to-stdout.png", names[0], names[1]};
  EXPECT_EQ(testing::Names(folder_.Path()), expected);
}

}  // namespace
}  // namespace vitrine
