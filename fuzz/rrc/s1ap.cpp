// The S1AP library's part of the rrc target: the text, the message kind with
// its record of the documented size (or none) and the version setter.
#include "rrc/driver.h"
#include "rrc/s1ap/sigvane36413.h"

namespace rrcfuzz {
namespace {

const char* const kExports[] = {"LTERRCSignaling", "LTERRC_GetChosen", "SetLTE_3GPP_Version"};

#define S1AP_FN(name) lib.fn<decltype(&name)>(#name)

void Text(Library& lib, const Input& in) {
  int n = 0;
  S1AP_FN(LTERRCSignaling)(in.data, in.length, &n, in.arg[0], in.arg[1]);
}

void Chosen(Library& lib, const Input& in) {
  unsigned short kind = 0, nasKind = 0;
  // The NAS decoder's slots: ten ints.
  Ints nasRecord(10, in);
  Record record(S1AP_CHOSEN_RECORD_SIZE, in);
  S1AP_FN(LTERRC_GetChosen)
  (in.data, in.length, &kind, &nasKind, nasRecord.get(), in.arg[0], in.arg[1],
   record.Or<unsigned char>(in.Null(0)));
}

// The version setter, which no decoding reads, then a text.
void Version(Library& lib, const Input& in) {
  S1AP_FN(SetLTE_3GPP_Version)(in.arg[0], in.arg[1], in.arg[2]);
  Text(lib, in);
}

#undef S1AP_FN

const Step kSteps[] = {Text, Chosen, Version};

}  // namespace

const Driver& S1apDriver() {
  static const Driver d = MakeDriver("Sigvane36413_R860", kExports, kSteps);
  return d;
}

}  // namespace rrcfuzz
