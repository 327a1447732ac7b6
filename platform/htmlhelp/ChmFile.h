#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/OwnedDescriptor.h"
#include "platform/process/ChildProcess.h"

namespace vitrine {

// The help file reader program, installed beside the help engine module.
inline constexpr const char* kChmReader = "vitrine-help-reader";

// A compiled HTML help file, read at its opening by the reader program
// (`reader`, an absolute path), so that a fault of the format's library on
// a damaged file ends that process and not this one. Nothing of the file
// stays open here.
class ChmFile {
 public:
  // Null when the file does not exist, is no regular file or no compiled
  // help file, or cannot be read in full. Waits for the reader, at most
  // ChmReading::kTime.
  static std::unique_ptr<ChmFile> Open(const std::string& path, const std::string& reader);
  ChmFile(const ChmFile&) = delete;
  ChmFile& operator=(const ChmFile&) = delete;

  // The bytes of the file stored at `path` ("/index.html"; a path without
  // the leading "/" is taken from the top; letter case does not matter), or
  // nothing when there is none.
  std::optional<std::string> Read(const std::string& path) const;

  // What the help file says of itself, with "" for what it does not say:
  // its title, its first page, the paths of its contents and index files.
  struct Description {
    std::string title;
    std::string defaultTopic;
    std::string contentsFile;
    std::string indexFile;
  };
  const Description& Describe() const { return description_; }

 private:
  friend class ChmReading;
  ChmFile() = default;
  // Takes the reader's output; false when it is not a complete stream.
  bool Take(const std::string& stream);
  void ReadDescription();

  // Stored files by their path in lower case.
  std::map<std::string, std::string> files_;
  // Their paths as stored, in the file's own order.
  std::vector<std::string> paths_;
  Description description_;
};

// A help file being read by the reader program, for a caller that goes on
// with its own work meanwhile (the viewer's event loop): it waits for
// Output() to become readable and calls Read() each time.
class ChmReading {
 public:
  // How long the reader may take before the file counts as unreadable: the
  // program's own help file takes milliseconds.
  static constexpr std::chrono::seconds kTime{10};

  // Starts `reader` (an absolute path) on the file at `path`. Null when the
  // file cannot be opened or is no regular file, or the reader cannot be
  // started.
  static std::unique_ptr<ChmReading> Start(const std::string& path, const std::string& reader);
  ChmReading(const ChmReading&) = delete;
  ChmReading& operator=(const ChmReading&) = delete;
  // A reader still at work is killed; the reader is reaped either way.
  ~ChmReading() = default;

  // The reader's output, not blocking: readable while it writes and at its
  // end.
  int Output() const { return output_.Get(); }
  // Takes what the reader has written so far, without waiting. True once
  // the reading is over, whether the stream is complete or the reader
  // wrote too much.
  bool Read();
  // Once Read() said the reading is over: the help file, or null when it
  // could not be read in full. Null while the reading is under way.
  std::unique_ptr<ChmFile> Finish();

 private:
  ChmReading() = default;

  // Declared first, so that the reader is ended after its output is closed.
  ChildProcess reader_;
  OwnedDescriptor output_;
  std::string stream_;
  bool over_ = false;
  bool complete_ = false;
};

}  // namespace vitrine
