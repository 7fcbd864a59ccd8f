// The NAS library's printer hands a UTRAN classmark to this library under
// the name it binds, libsigvaneR6.so beside it.

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "nas/lib/sibling.h"
#include "nas/print.h"
#include "nas/types.h"
#include "nas/values.h"

namespace nas {
namespace {

bool NoFacility(const uint8_t*, int32_t, NasText&) {
  return false;
}

bool OurRrc(const uint8_t* octets, int32_t count, int32_t kind, char* out, size_t capacity,
            int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(UMTS_OWN_DIR, octets, count, kind, out, capacity, outLength);
}

TEST(UmtsNasPrinter, UtranClassmarkPrintsThroughSigvaneR6) {
  NasStructDesc type("Holder");
  NasBinaryDesc octets64("Octets", 64, false);
  type.AddMember("UTRANClassmark", NasTypeRef(&octets64, false), false);
  NasStructValue v(&type);
  const uint8_t octets[] = {0x00};
  v.SetMember(0, NasBinaryValue::FromBits(&octets64, octets, 1, 8));
  std::vector<char> buf(200000, 0);
  int32_t len = 0;
  NasText out(buf.data(), buf.size(), &len);
  const NasSiblingCalls calls = {NoFacility, OurRrc};
  SetSiblingCalls(&calls);
  PrintValue(&v, 2, out);
  SetSiblingCalls(nullptr);
  const std::string text(buf.data(), size_t(len));
  EXPECT_EQ(text.rfind("\n  UTRANClassmark: 0x00\n\n     value InterRATHandoverInfo ::=", 0), 0u)
      << text;
  // The container's own separator, indented as the printer indents every
  // line of a sibling's text.
  EXPECT_NE(text.find("\n     ,\n     ,\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace nas
