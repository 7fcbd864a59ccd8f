// Look-up of the four module sets by name (tools and tests).

#include "asn1/schema.h"

namespace asn1 {

const Schema* schemaByName(std::string_view set) {
  if (set == "rrc" || set == "umts" || set == "wcdma") return &schema_umts();
  if (set == "lte-rrc" || set == "lte") return &schema_lte();
  if (set == "nr-rrc" || set == "nr") return &schema_nr();
  if (set == "s1ap") return &schema_s1ap();
  return nullptr;
}

}  // namespace asn1
