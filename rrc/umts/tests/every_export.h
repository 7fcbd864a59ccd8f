#pragma once
// Every export of the library over one message, with caller storage of the
// size each export documents allocated on the heap, so the sanitizers see a
// read or write one byte past it; the values of a fixture against an
// independent decoder. Defined in truncation_test.cpp.

#include "umts_test.h"

namespace umtstest {

// Every export over the message as given.
void EveryExport(UmtsLib& lib, int channel, const Bytes& message);

// The SIB family exports over the message (sib_values_test.cpp).
void SibFamilyExports(UmtsLib& lib, int channel, const Bytes& message);

// What every fixture of these tests goes through besides its own test: tshark
// (when installed) shows the values our decoder reads, and every export runs
// over the message cut at every octet and with each bit flipped.
void CheckFixture(UmtsLib& lib, int channel, const Bytes& message);

}  // namespace umtstest
