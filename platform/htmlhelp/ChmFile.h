#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // help file, or cannot be read in full.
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

}  // namespace vitrine
