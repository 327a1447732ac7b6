#pragma once

namespace vitrine {

// Which of the standard descriptors the program was started without.
struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// nothing the program opens later (the X connection above all) takes that
// number and receives what is meant for the terminal: the server would read
// a picture or a message as requests. Call before anything is opened.
// Returns which were closed; false in `held` when a closed one could not be
// held (no /dev/null and no root folder to open instead).
ClosedStandardStreams HoldClosedStandardStreams(bool& held);

}  // namespace vitrine
