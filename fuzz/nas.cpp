// The NAS library's exports from hostile octets: PrintNASMessage in every
// framing mode and direction, PrintRawNASMessage for every protocol
// discriminator, and the value exports. The first input octet chooses the
// mode; the rest is the message.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "common/preload.h"
#include "nas/lib/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The library binds its siblings (the WCDMA and LTE decoders) per message
  // and frees them again: they stay loaded here, so the fuzzer's coverage
  // counters inside them never go away.
  static const bool preloaded = (fuzzkit::PreloadFolder(NAS_LIB_DIR), true);
  (void)preloaded;
  const uint8_t pick = data[0];
  // The message gets a buffer of its exact size, so any read past it shows.
  const std::vector<uint8_t> msg(data + 1, data + size);
  const auto len = static_cast<int32_t>(msg.size());
  static std::vector<char> text(kNasTextCapacity);
  int32_t textLength = 0;

  const int32_t mode = 100 * ((pick >> 4) & 1) + 10 * ((pick >> 1) & 7) + (pick & 1);
  text[0] = '\0';
  PrintNASMessage(msg.data(), len, text.data(), &textLength, mode);
  text[0] = '\0';
  textLength = 0;
  PrintRawNASMessage(msg.data(), len, text.data(), &textLength, pick & 1, (pick >> 4) & 0x0F);

  // Output records far larger than any the exports fill.
  static std::vector<uint8_t> out(1 << 16);
  int16_t code = 0;
  int32_t chosen[9] = {}, count = 0;  // the slots 0 .. 8 the export fills
  GetNasDataChosen(msg.data(), len, mode, &code, chosen, reinterpret_cast<char*>(out.data()));
  GetNasNegotiatedQos(msg.data(), len, 0, reinterpret_cast<int32_t*>(out.data()));
  GetNasAccessPointName(msg.data(), len, reinterpret_cast<char*>(out.data()));
  GetNasMeasurementReportData(msg.data(), len, out.data());
  GetNasTargetInfoData(msg.data(), len, out.data());
  GetNasAMR_ConfigData(msg.data(), len, out.data());
  GetNasSMSMessage(msg.data(), len, reinterpret_cast<char*>(out.data()));
  GetNasCellChannelListData(msg.data(), len, reinterpret_cast<int32_t*>(out.data()), &count);
  GetNasMinNumber(msg.data(), len, reinterpret_cast<int32_t*>(out.data()), &count);
  uint8_t lac[2], mcc[3], mnc[3], rac[1], ts = 0;
  GetNasRoutingAreaID(msg.data(), len, lac, mcc, mnc, rac);
  GetNasUL_TS_Count(msg.data(), len, pick & 3, &ts);
  return 0;
}
