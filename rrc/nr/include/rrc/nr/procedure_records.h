#pragma once

// The procedure-message exports of the NR library that fill one record: each
// export's name, its record's size, and whether it is declared with a char*
// record rather than a void* one. For callers that walk them all.

#include <cstddef>

#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {

struct ProcedureRecordExport {
  const char* name;
  std::size_t size;
  bool charRecord = false;
};

inline constexpr ProcedureRecordExport kProcedureRecordExports[] = {
    {"Sigvane_5GNR_DM_Requirement", SIGVANE_DM_REQUIREMENT_RECORD_SIZE},
    {"Sigvane_5GNR_rrcSetupRequest", SIGVANE_RRC_SETUP_REQUEST_RECORD_SIZE},
    {"Sigvane_5GNR_rrcsetupcomplete", SIGVANE_RRC_SETUP_COMPLETE_RECORD_SIZE},
    {"Sigvane_5GNR_rrcresumerequest_Data", SIGVANE_RESUME_REQUEST_RECORD_SIZE},
    {"Sigvane_5GNR_rrcresumerequest1_Data", SIGVANE_RESUME_REQUEST_RECORD_SIZE},
    {"Sigvane_5GNR_rrcresume_Data", SIGVANE_RRC_RESUME_RECORD_SIZE, true},
    {"Sigvane_5GNR_rrcresumecomplete_Data", SIGVANE_RRC_RESUME_COMPLETE_RECORD_SIZE, true},
    {"Sigvane_5GNR_Paging_Data", SIGVANE_PAGING_RECORD_SIZE},
    {"Sigvane_5GNR_locationMeasurementIndication_Data", SIGVANE_LOCATION_MEASUREMENT_RECORD_SIZE,
     true},
    {"Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data", SIGVANE_V1530_RECORD_SIZE}};

}  // namespace rrc::nr
