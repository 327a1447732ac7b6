#pragma once

#include <stdexcept>

namespace vitrine {

// A plain failure: shown by the event loop's guard in the standard error box.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vitrine
