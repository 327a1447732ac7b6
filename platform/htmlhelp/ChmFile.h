#pragma once

#include <memory>
#include <optional>
#include <string>

struct chmFile;

namespace vitrine {

// A compiled HTML help file, open for reading through chmlib.
class ChmFile {
 public:
  // Null when the file does not exist or is no compiled help file.
  static std::unique_ptr<ChmFile> Open(const std::string& path);
  ChmFile(const ChmFile&) = delete;
  ChmFile& operator=(const ChmFile&) = delete;
  ~ChmFile();

  // The bytes of the file stored at `path` ("/index.html"; a path without
  // the leading "/" is taken from the top), or nothing when there is none.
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
  explicit ChmFile(chmFile* file);
  void ReadDescription();

  chmFile* file_;
  Description description_;
};

}  // namespace vitrine
