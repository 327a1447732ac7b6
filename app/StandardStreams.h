#pragma once

namespace vitrine {

// Which of the standard descriptors the program was started without.
struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
  bool errors = false;
  // False when a closed one could not be held (neither /dev/null nor the
  // root folder could be opened): nothing may be opened then.
  bool held = true;
};

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// nothing the program opens later (the X connection above all) takes that
// number and receives what is meant for the terminal: the server would read
// a picture or a message as requests. Call before anything is opened.
// Returns which were closed.
ClosedStandardStreams HoldClosedStandardStreams();

}  // namespace vitrine
