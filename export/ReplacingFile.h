#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/base/OwnedDescriptor.h"

namespace vitrine {

// One block of a file's new content, in the caller's memory until the save
// has returned.
using ByteBlock = std::span<const std::uint8_t>;

// Saves a file so that no failure costs the file it replaces. Two steps, so
// that a path that cannot be written fails before the content is made, and
// the path is touched only once the content is finished:
//
//   ReplacingFile file(path);                 // EFCreateError at once
//   const std::vector<std::uint8_t> bytes = Encode(picture);
//   file.Replace(bytes);                      // the whole content, or a failure
//
// How the content reaches the path:
// - A regular file, new or existing, is written as a new file in the same
//   folder, synced, and renamed over the path; the folder is synced after the
//   rename. While it is written the new file has no name where the file system
//   allows (a killed program leaves nothing behind), else a hidden one beside
//   the target. An existing file's mode, owner and group carry over; its
//   set-id bits are given after the last write (a write clears them).
// - Where the rename would change what the file is, or the folder refuses it,
//   the existing file is written in place: a file with more than one hard link,
//   an owner or group the user cannot give a new file, a folder that takes no
//   new file, a sticky shared folder whose file is another user's, a rename
//   refused (a file mounted over).
//   Bytes past the old end go first, then the rest over the old bytes, a copy
//   of which is kept in memory and put back if any write fails; the file is cut
//   to its new length last. The set-id bits that the writes cleared are given
//   back where the user owns the file; for another user they stay cleared, as
//   the system means them to.
// - A pipe is written into as its reader takes the bytes; a device is written
//   into. Neither can keep its old content. Either is opened by the path as
//   given, so a link to a descriptor of the program (/dev/stdout) reaches it.
// A symbolic link is followed and stays; a link to nothing makes its target.
//
// SIGPIPE and SIGXFSZ are held back while the bytes are written: a reader that
// went away or a file-size limit fails the save instead of ending the program.
//
// A regular file replaced by the rename is let go of later: the system frees
// an inode's blocks when its last name and descriptor go, which for a large
// file costs as much as the save, inside the rename. The save keeps a
// descriptor of the old file (it can neither read nor write it) past the
// rename, and ReleaseReplacedFiles closes it once the save has been reported.
// Closes the descriptors of the files that saves have replaced since the
// last call, so that the system frees them now.
void ReleaseReplacedFiles();

// `whenKept` is called (on the saving thread) when a save keeps the first
// replaced file since the last release, so that the program can release it
// at its next turn; none by default, when the caller releases them itself.
void OnReplacedFileKept(std::function<void()> whenKept);

class ReplacingFile final {
 public:
  // How long a pipe's reader may take nothing before the save gives up.
  static constexpr std::chrono::milliseconds kPipeStallLimit{10'000};

  // Finds out how the path is written and opens what it writes to; changes
  // no existing file. Raises EFCreateError ("Cannot create file ...") when the
  // path can be neither created nor replaced: a missing or closed folder, an
  // existing file that may not be read and written, a folder of that name, a
  // pipe that nobody reads; and the space failure ("Not enough space to save
  // ...") when the file system has no room for a new file.
  explicit ReplacingFile(const std::string& path, std::chrono::milliseconds pipeStallLimit = kPipeStallLimit);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Without a Replace that returned: no new file remains.
  ~ReplacingFile();

  // Makes `content`, its blocks one after another, the path's whole content,
  // on the disk when this returns. Call once. Raises the space failure ("Not
  // enough space to save "<path>"") when the file system is full or the quota
  // spent, WriteFailure ("Stream write error", with the system's reason) for
  // any other refused write, EStreamError when the old content cannot be kept
  // in memory, a plain failure when a pipe's reader stops taking bytes,
  // EFCreateError when the new file cannot take the path's place. After a failure the old file holds its old
  // bytes and no new file remains; a pipe or a device holds what it took.
  void Replace(std::span<const ByteBlock> content);
  void Replace(ByteBlock content) { Replace(std::span<const ByteBlock>(&content, 1)); }

 private:
  enum class Way { NewFile, InPlace, Pipe, Device };

  bool OpenTemporary();
  bool OpenNamedTemporary();
  bool TakeOverOwnerAndMode();
  [[nodiscard]] bool KeepSetIdBits();
  void OpenStream(const std::string& at, Way way);
  void OpenInPlace();
  void WriteTemporary(std::span<const ByteBlock> content);
  bool NameTemporary();
  void PutInPlace(std::span<const ByteBlock> content);
  void WriteInPlace(std::span<const ByteBlock> content);
  void WriteStream(std::span<const ByteBlock> content);
  void DiscardTemporary();
  void KeepReplacedFile();
  void LetGoOfOldPages();

  std::string path_;    // as given, for messages
  std::string target_;  // the file written: the path, its links followed
  std::string name_;    // the target's name in its folder
  std::chrono::milliseconds pipeStallLimit_;
  Way way_ = Way::NewFile;
  bool exists_ = false;
  uid_t oldOwner_ = 0;
  gid_t oldGroup_ = 0;
  mode_t oldMode_ = 0;
  OwnedDescriptor folder_;
  bool folderSyncable_ = false;
  OwnedDescriptor fd_;
  bool nameless_ = false;  // the new file has no name yet
  std::string temporary_;  // the new file's hidden name in the folder, while it has one
};

}  // namespace vitrine
