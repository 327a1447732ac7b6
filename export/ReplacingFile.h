#pragma once

#include <string>

#include "export/ByteSink.h"

namespace vitrine {

// A file written in full before it takes the place of the file at a path:
// the bytes go to a new file in the same folder, and Commit puts it in place
// with one rename. Until then an existing file of that name is untouched,
// and a writer that fails leaves it so; no new file remains.
//
// Where the folder takes no new file but the existing file may be written,
// and where the path names something other than a regular file (a device,
// a pipe), the bytes go straight into it as they come.
class ReplacingFile final : public ByteSink {
 public:
  // Raises EFCreateError ("Cannot create file ...") when the path can be
  // neither created nor replaced: a missing or closed folder, an existing
  // file that may not be read and written, a folder of that name.
  explicit ReplacingFile(const std::string& path);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Without Commit: removes the new file.
  ~ReplacingFile() override;

  std::size_t Write(const void* data, std::size_t size) override;

  // Makes the content durable and puts it in place. Raises EWriteError
  // ("Stream write error") when the system reports that the bytes could not
  // be stored, EFCreateError when the file cannot take the path's place; the
  // existing file is then untouched.
  void Commit();

 private:
  void OpenDirect(const std::string& path, int flags);
  void Close();

  std::string path_;       // as given, for messages
  std::string target_;     // what the rename replaces: the path, its links followed
  std::string temporary_;  // empty when writing straight into the target
  int fd_ = -1;
};

}  // namespace vitrine
