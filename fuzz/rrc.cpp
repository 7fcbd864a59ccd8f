// The four RRC/S1AP decoder libraries from hostile octets, loaded as their
// callers load them: the text and kind exports of each, and the extraction
// exports of the LTE and NR libraries into records of their documented sizes
// on the heap, so that a write past one shows. The first input octet picks
// the library, the second the channel type; the rest is the message.
//
// The libraries bind their siblings (NAS, the LTE stand-in) per call and free
// them again; every library of their folder is loaded once here with
// RTLD_NODELETE, so those calls find it loaded instead of mapping it anew.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/preload.h"
#include "platform/sibling_exports.h"

namespace {

struct Library {
  void* handle = nullptr;
  template <class Fn>
  Fn fn(const char* name) const {
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
  }
};

struct Libraries {
  Library umts, lte, nr, s1ap;
};

const Libraries& Loaded() {
  static const Libraries libs = [] {
    const std::string dir = RRC_LIB_DIR;
    fuzzkit::PreloadFolder(dir);
    auto open = [&](const char* name) {
      Library l;
      l.handle =
          dlopen((dir + "/lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
      if (l.handle == nullptr) {
        fprintf(stderr, "fuzz_rrc: %s\n", dlerror());
        abort();
      }
      return l;
    };
    return Libraries{open("SigvaneRA"), open("Sigvane36331_RA90"), open("Sigvane38331_F90"),
                     open("Sigvane36413_R860")};
  }();
  return libs;
}

using RecordFn = int (*)(int, const unsigned char*, int, void*);
using CharRecordFn = int (*)(int, const unsigned char*, int, char*);

struct Record {
  const char* name;
  size_t size;
  bool chars = false;  // declared with a char* record
};

void Records(const Library& lib, const Record* records, size_t count, int channel, const uint8_t* d,
             int len) {
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> record(records[i].size, 0xA5);
    if (records[i].chars) {
      auto fn = lib.fn<CharRecordFn>(records[i].name);
      if (fn == nullptr) abort();  // an export went missing
      fn(channel, d, len, reinterpret_cast<char*>(record.data()));
    } else {
      auto fn = lib.fn<RecordFn>(records[i].name);
      if (fn == nullptr) abort();
      fn(channel, d, len, record.data());
    }
  }
}

void Umts(const Library& lib, int channel, const uint8_t* d, int len) {
  int n = 0;
  lib.fn<sibling_exports::wcdma::Sigvane*>("Sigvane")(channel, d, len, &n, 0, 0);
  short kind = 0;
  std::vector<uint8_t> record(40);
  lib.fn<int (*)(int, const unsigned char*, int, short*, void*)>("Sigvane_GetChosen")(
      channel, d, len, &kind, record.data());
}

void Lte(const Library& lib, int channel, const uint8_t* d, int len) {
  int n = 0;
  lib.fn<sibling_exports::lte::Sigvane*>("Sigvane")(channel | 0x4800, d, len, &n, 0);
  lib.fn<sibling_exports::lte::Sigvane_RRCMessage*>("Sigvane_RRCMessage")(channel, d, len, 5);
  short kind = 0;
  int record[16] = {};
  lib.fn<int (*)(int, const unsigned char*, int, short*, int*, int)>("Sigvane_GetChosen")(
      channel, d, len, &kind, record, 7);
  static const Record records[] = {{"Sigvane_GetMIBData", 21},
                                   {"Sigvane_GetSIB1Data", 105},
                                   {"Sigvane_LTE_GetPaging_Data", 65},
                                   {"Sigvane_LTE_GetPagingRecord_Data", 1604},
                                   {"Sigvane_LTE_GetMCCH_Data", 7568},
                                   {"Sigvane_GetUE_CapabilityData", 2444},
                                   {"Sigvane_GetrrcConnectionSetupData", 28},
                                   {"Sigvane_GetrrcConnectionReleaseData", 270},
                                   {"Sigvane_GetrrcConnectionSetupTPCSoundRS", 96},
                                   {"Sigvane_GetHandoverMeasRepoData", 920},
                                   {"Sigvane_GetHandoverMeasRepoCgiInfoData", 168}};
  Records(lib, records, sizeof records / sizeof records[0], channel, d, len);
  std::vector<uint8_t> capability(2444, 0xA5);
  lib.fn<int (*)(const unsigned char*, int, void*)>("Sigvane_GetUE_EUTRA_CapabilityData")(
      d, len, capability.data());
  short mask = 0;
  lib.fn<int (*)(int, const unsigned char*, int, short*)>("Sigvane_GetSIBType")(channel, d, len,
                                                                                &mask);
}

void Nr(const Library& lib, int channel, const uint8_t* d, int len) {
  int n = 0;
  lib.fn<sibling_exports::nr::Sigvane38331*>("Sigvane38331")(channel, d, len, &n, 0x8000);
  short kind = 0;
  int record[16] = {};
  lib.fn<int (*)(int, const unsigned char*, int, short*, int*, int)>("Sigvane38331_GetChosen")(
      channel, d, len, &kind, record, 0);
  // Sizes as the library's header documents them.
  static const Record records[] = {{"Sigvane_5GNR_DM_Requirement", 8},
                                   {"Sigvane_5GNR_rrcSetupRequest", 19},
                                   {"Sigvane_5GNR_rrcsetupcomplete", 194},
                                   {"Sigvane_5GNR_rrcresumerequest_Data", 17},
                                   {"Sigvane_5GNR_rrcresumerequest1_Data", 17},
                                   {"Sigvane_5GNR_rrcresume_Data", 2, true},
                                   {"Sigvane_5GNR_rrcresumecomplete_Data", 6, true},
                                   {"Sigvane_5GNR_Paging_Data", 1089},
                                   {"Sigvane_5GNR_locationMeasurementIndication_Data", 41, true},
                                   {"Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data", 8},
                                   {"Sigvane_5GNR_RadioBearerConfig", 15015},
                                   {"Sigvane_5GNR_SIB1", 14833}};
  Records(lib, records, sizeof records / sizeof records[0], channel, d, len);
}

void S1ap(const Library& lib, const uint8_t* d, int len, uint8_t pick) {
  int n = 0;
  lib.fn<const char* (*)(const unsigned char*, int, int*, int, int)>("LTERRCSignaling")(
      d, len, &n, pick & 1, (pick >> 1) & 7);
  unsigned short kind = 0, nasKind = 0;
  int nasRecord[64] = {};
  std::vector<unsigned char> record(410);
  lib.fn<int (*)(const unsigned char*, int, unsigned short*, unsigned short*, int*, int, int,
                 unsigned char*)>("LTERRC_GetChosen")(d, len, &kind, &nasKind, nasRecord, 0, 0,
                                                      record.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const Libraries& libs = Loaded();
  const int channel = data[1];
  // The message gets a buffer of its exact size, so any read past it shows.
  const std::vector<uint8_t> msg(data + 2, data + size);
  const uint8_t* d = msg.empty() ? nullptr : msg.data();
  const int len = int(msg.size());
  switch (data[0] % 4) {
    case 0:
      Umts(libs.umts, channel, d, len);
      break;
    case 1:
      Lte(libs.lte, channel, d, len);
      break;
    case 2:
      Nr(libs.nr, channel, d, len);
      break;
    default:
      S1ap(libs.s1ap, d, len, data[1]);
      break;
  }
  return 0;
}
