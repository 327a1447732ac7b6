#include "platform/htmlhelp/ChmFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/base/OwnedDescriptor.h"
#include "platform/htmlhelp/ChmStream.h"
#include "platform/process/ChildProcess.h"

namespace vitrine {

namespace {

using namespace chm_stream;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return s;
}

std::string Absolute(const std::string& path) { return !path.empty() && path.front() == '/' ? path : "/" + path; }

std::uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

template <typename T>
bool TakeLe(const std::string& bytes, std::size_t& at, T& value) {
  if (bytes.size() - at < sizeof(T)) return false;
  value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value |= static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  at += sizeof(T);
  return true;
}

// A string field of #SYSTEM, without its terminating NUL.
std::string Text(const std::string& bytes, std::size_t at, std::size_t length) {
  std::string value = bytes.substr(at, length);
  if (const std::size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
  return value;
}

}  // namespace

std::unique_ptr<ChmReading> ChmReading::Start(const std::string& path, const std::string& reader) {
  if (path.empty() || reader.empty() || reader.front() != '/') return nullptr;
  // Not blocking: a pipe or a device under the help file's name must not
  // hold the program up.
  const OwnedDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return nullptr;
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;

  std::array<int, 2> ends{-1, -1};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return nullptr;
  OwnedDescriptor output(ends[0]);
  OwnedDescriptor input(ends[1]);
  // Only our end waits for nothing: the reader writes as it always does.
  if (fcntl(output.Get(), F_SETFL, O_NONBLOCK) != 0) return nullptr;
  // A larger pipe takes a large file in fewer turns of the event loop; the
  // system's default stays where it allows no more.
  fcntl(output.Get(), F_SETPIPE_SZ, 1 << 20);

  // The reader gets the file and the pipe, and nothing else of ours.
  Spawned started = Spawn({reader, {}, {{file.Get(), STDIN_FILENO}, {input.Get(), STDOUT_FILENO}}});
  if (started.error != 0) return nullptr;
  std::unique_ptr<ChmReading> reading(new ChmReading());
  reading->reader_ = std::move(started.child);
  reading->output_ = std::move(output);
  return reading;
}

bool ChmReading::Read() {
  if (over_) return true;
  std::array<char, 65536> buffer;
  while (!over_) {
    const ssize_t n = read(output_.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
      complete_ = n == 0;
      over_ = true;
      break;
    }
    stream_.append(buffer.data(), static_cast<std::size_t>(n));
    // The records' own lengths on top of the files'.
    if (stream_.size() > kMaxTotalSize + (64u << 20)) over_ = true;
  }
  output_.Reset();
  // Its output ended only when it did; otherwise it is still at work (or
  // stopped) and is ended here. Its status says nothing the stream does not.
  if (complete_) {
    static_cast<void>(reader_.Wait());
  } else {
    reader_.End();
  }
  return true;
}

std::unique_ptr<ChmFile> ChmReading::Finish() {
  if (!over_ || !complete_) return nullptr;
  std::unique_ptr<ChmFile> chm(new ChmFile());
  const bool taken = chm->Take(stream_);
  stream_ = {};
  if (!taken) return nullptr;
  chm->ReadDescription();
  return chm;
}

std::unique_ptr<ChmFile> ChmFile::Open(const std::string& path, const std::string& reader) {
  const std::unique_ptr<ChmReading> reading = ChmReading::Start(path, reader);
  if (!reading) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + ChmReading::kTime;
  while (!reading->Read()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd ready{reading->Output(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return nullptr;
  }
  return reading->Finish();
}

bool ChmFile::Take(const std::string& stream) {
  std::uint64_t total = 0;
  for (std::size_t at = 0;;) {
    std::uint32_t pathLength = 0;
    if (!TakeLe(stream, at, pathLength)) return false;
    if (pathLength == kEnd) return at == stream.size();
    if (pathLength == 0 || pathLength > kMaxPathLength || stream.size() - at < pathLength) return false;
    std::string path = stream.substr(at, pathLength);
    at += pathLength;
    std::uint64_t length = 0;
    if (!TakeLe(stream, at, length)) return false;
    total += length;
    if (length > kMaxObjectSize || total > kMaxTotalSize || stream.size() - at < length) return false;
    const auto [where, added] = files_.try_emplace(Lower(path), stream.substr(at, static_cast<std::size_t>(length)));
    if (added) paths_.push_back(std::move(path));
    at += static_cast<std::size_t>(length);
  }
}

std::optional<std::string> ChmFile::Read(const std::string& path) const {
  const auto found = files_.find(Lower(Absolute(path)));
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

void ChmFile::ReadDescription() {
  // #SYSTEM: a 32-bit version, then records of a 16-bit code, a 16-bit
  // length and that many bytes.
  if (const std::optional<std::string> system = Read("/#SYSTEM")) {
    const std::string& bytes = *system;
    for (std::size_t at = 4; at + 4 <= bytes.size();) {
      const std::uint16_t code = Le16(bytes, at);
      const std::size_t length = Le16(bytes, at + 2);
      at += 4;
      if (at + length > bytes.size()) break;
      switch (code) {
        case 0:
          description_.contentsFile = Text(bytes, at, length);
          break;
        case 1:
          description_.indexFile = Text(bytes, at, length);
          break;
        case 2:
          description_.defaultTopic = Text(bytes, at, length);
          break;
        case 3:
          description_.title = Text(bytes, at, length);
          break;
        default:
          break;
      }
      at += length;
    }
  }
  // Files compiled without these records: the first contents and index
  // files stored in them (of the ordinary files, not the "/#" and "/$"
  // files of the format itself).
  for (auto [field, suffix] : {std::pair{&description_.contentsFile, std::string(".hhc")},
                               std::pair{&description_.indexFile, std::string(".hhk")}}) {
    if (!field->empty()) continue;
    for (const std::string& path : paths_) {
      if (path.size() < 2 || path[1] == '#' || path[1] == '$' || path.size() <= suffix.size()) continue;
      if (Lower(path.substr(path.size() - suffix.size())) == suffix) {
        *field = path;
        break;
      }
    }
  }
}

}  // namespace vitrine
