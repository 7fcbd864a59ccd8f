#pragma once
// The records of the SystemInformation walk, one per block type, and the
// fillers of block types 5 to 9 and 13 (sib_reselection.cpp).

#include <stdint.h>

#include "asn1/read.h"

namespace rrc::lte {

// The caller's records; the walk writes a block type's record whenever the
// message carries that type, except a null sib13.
struct SibRecords {
  void* sib2;
  void* sib3;
  void* sib4;
  void* sib5;
  void* sib6;
  void* sib7;
  void* sib8;
  void* sib9;
  void* sib13;
};

int GetSib2Data(int channelType, const uint8_t* data, int length, const SibRecords& records);

void FillSib5(asn1::Ref block, void* record);
void FillSib6(asn1::Ref block, void* record);
void FillSib7(asn1::Ref block, void* record);
void FillSib8(asn1::Ref block, void* record);
void FillSib9(asn1::Ref block, void* record);
void FillSib13(asn1::Ref block, void* record);

}  // namespace rrc::lte
