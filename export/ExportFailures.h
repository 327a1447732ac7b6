#pragma once

#include <string>
#include <string_view>

#include "platform/base/Exceptions.h"

namespace vitrine {

// The texts of the export commands' failures.
inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kOutOfMemoryExpanding = "Out of memory while expanding memory stream";
inline constexpr std::string_view kNoPictureToSave = "There is no picture to save";
inline constexpr std::string_view kBmpTooLarge = "The picture is too large for a BMP file";
inline constexpr std::string_view kCannotOpenClipboard = "Cannot open clipboard";

// A write the system refused, said with the stream's own text ("Stream write
// error"); its reason (an errno value) goes along for whoever has room to
// say it.
class WriteFailure final : public EWriteError {
 public:
  explicit WriteFailure(int error) : EWriteError(std::string(kStreamWriteError)), error_(error) {}
  int Error() const { return error_; }

 private:
  int error_;
};

// "JPEG error #<code>", `code` being the codec's message code.
std::string JpegErrorText(int code);

// The system's text for `error` (an errno value), without trailing spaces,
// control characters and full stops.
std::string ReasonText(int error);

// The path as the user's folder sees it: absolute, with "." and ".."
// resolved by name (symbolic links are left as they are).
std::string AbsolutePath(const std::string& path);

// "Cannot create file "<absolute path>". <reason>".
EFCreateError CreateFailure(const std::string& path, int error);

// "Not enough space to save "<absolute path>"": the file system is full or
// the user's quota spent.
Exception NoSpaceFailure(const std::string& path);

// "Cannot create file "<absolute path>". No program reads from the pipe".
EFCreateError NoPipeReaderFailure(const std::string& path);

// "The program reading the pipe "<absolute path>" stopped taking data".
Exception PipeStalledFailure(const std::string& path);

}  // namespace vitrine
