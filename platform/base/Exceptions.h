#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vitrine {

// The failures a command can end with. No command handles them: the guard
// around every event handler shows the standard error box and the program
// goes on.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be created.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// A stream could not be written in full.
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The JPEG codec refused.
class EJPEG : public Exception {
 public:
  using Exception::Exception;
};

// The text of the error box: the message, with "." appended when its last
// character's code is above that of ".".
std::string ErrorBoxText(std::string message);

// The application title, the caption of the error box: the program file's
// name without its folder, cut at its first ".", every character after the
// first in lower case.
std::string ApplicationTitle(std::string_view executablePath);

}  // namespace vitrine
