#pragma once
// Internals of the S1AP decoder library shared by its exports.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "asn1/s1ap.h"
#include "rrc/family/session.h"

namespace rrc::s1ap {

namespace C = asn1::s1ap::S1AP_PDU_Contents;
namespace I = asn1::s1ap::S1AP_IEs;
namespace K = asn1::s1ap::S1AP_Containers;

inline constexpr size_t kSignalingTextSize = 100000;

rrc::family::Library& Lib();

// ---- tables
struct Procedure {
  uint32_t choice;  // 1 initiatingMessage, 2 successfulOutcome, 3 unsuccessfulOutcome
  int64_t code;
  const char* name;  // the name its failure block gives
  asn1::TypeId body;
};
const Procedure* FindProcedure(uint32_t choice, int64_t code);
inline constexpr int64_t kPrivateMessage = 39;

enum class IeClass { kPlain, kPlainL3, kList, kAddress, kSpecial };
struct IeEntry {
  int64_t id;
  IeClass cls;
  asn1::TypeId type;
};
const IeEntry* FindIe(int64_t id);

inline constexpr int kIeNameCount = 140;
extern const char* const ProtocolIeIdNames[kIeNameCount];

// ---- text post-processing over unbounded working texts; only the result
// is cut to the library's buffer.
struct TextWork {
  std::string result;
  std::string ieText;
  std::vector<size_t> braces;

  void AppendReindented(const std::string& text, int level, bool titled);
  void FlushIeText();
  void RecordBracePositions();
  void InsertIeText(size_t n);
  void AppendValueParsingError(int64_t id, int level);
  void AppendValueParsingError(int64_t id, const char* name, int level);
};
std::string Reindent(const std::string& text, int level, bool titled);
std::string AnnotateProtocolIeIds(const std::string& text);
// The printed value of the first element called name rewritten as dotted
// decimal octets.
std::string PrintTransportLayerAddress(const char* name, const std::string& text, uint32_t bitCount,
                                       const uint8_t* octets);

}  // namespace rrc::s1ap
