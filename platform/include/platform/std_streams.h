#pragma once

namespace platform {

// Opens each of the descriptors 0, 1 and 2 that is closed onto /dev/null, so
// that no file a program opens later takes the number of a standard stream
// and receives its text. Every program calls it first in main(). Answers a
// mask of the descriptors that were closed (bit n for descriptor n); a
// program that must tell the user its output went nowhere asks it.
int OpenStandardStreams();

// The mask answered by the first call of OpenStandardStreams() in this
// process; 0 before it.
int ClosedStandardStreams();

}  // namespace platform
