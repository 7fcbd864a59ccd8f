/*
 * Prints a decode error's number and text to stderr, null text as empty.
 */
#include "nas/result.h"

#include <stdio.h>

namespace nas {

void WriteDecodeError(int errId, const char* text) {
  fprintf(stderr, "<ERRID:%d> %s\n", errId, text != nullptr ? text : "");
}

}  // namespace nas
