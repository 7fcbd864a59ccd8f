#pragma once
// The exports of libSigvane36331_RA90.so, the LTE RRC decoder library.
//
// channelType: bits 0-7 the channel type (0 UL-CCCH, 1 UL-DCCH, 2 DL-CCCH,
// 3 DL-DCCH, 4 BCCH-BCH, 5 BCCH-DL-SCH, 6 PCCH, 7 MCCH, 10 to 21 the MIB and
// SIB1 to SIB11, 100 to 107 single types); for the text exports, bits 8-15
// the default data coding scheme of warning-message texts. nasVersion
// chooses the NAS decoder library (0 to 5; any other value the newest).

#ifdef __cplusplus
extern "C" {
#endif

// The message as text in the library's buffer (valid until the next text
// call), its length through outLength; NULL when the channel type is not in
// the table or the octets do not decode. A sixth argument is ignored.
const char* Sigvane(int channelType, const unsigned char* data, int length, int* outLength,
                    int nasVersion);
const char* Sigvane_RRCMessage(int channelType, const unsigned char* data, int length,
                               int nasVersion);

// The message kind through kindCode and values of the message in record (16
// ints); 1 when a logical-channel message decoded, 0 otherwise.
int Sigvane_GetChosen(int channelType, const unsigned char* data, int length, short* kindCode,
                      int* record, int nasVersion);

// Hands the NAS PDU of an uplink (1) or downlink (3) information transfer or
// set-up complete, with the eight values v4 to v11, to the NAS library's
// GUTI query. 0 only when the decoder cannot be set up.
int Sigvane_LTE_GetNas_GUTI_Info(int channelType, const unsigned char* data, int length, void* v4,
                                 void* v5, void* v6, void* v7, void* v8, void* v9, void* v10,
                                 void* v11, int nasVersion);

// The extraction exports copy values of one message into packed
// little-endian records that the caller allocates and clears; only the
// fields whose element is present are written. Records of 21 and 105 bytes.

// The master information block of a BCCH-BCH message (channel type 4). 1
// without decoding for another channel type; 0 when the decoder cannot be
// set up or the message does not decode; else 1.
int Sigvane_GetMIBData(int channelType, const unsigned char* data, int length, void* mibRecord);
// System information block type 1 of a BCCH-DL-SCH message (channel type 5)
// or on its own (11). Results as Sigvane_GetMIBData.
int Sigvane_GetSIB1Data(int channelType, const unsigned char* data, int length, void* sib1Record);
// ORs bit k into *mask for each block of the k-th type alternative (sib2 is
// bit 1, sib13 bit 12) of a SystemInformation message (channel type 5); the
// mask is not cleared. 0 for another channel type or a failure, else 1.
int Sigvane_GetSIBType(int channelType, const unsigned char* data, int length, short* mask);

// The E-UTRA radio capability of a UE into its 2444-byte record (int32
// fields; at most 64 bands per list). From a bare UE-EUTRA-Capability: 1
// after the decode, even a failed one, 0 when the decoder cannot be set up.
int Sigvane_GetUE_EUTRA_CapabilityData(const unsigned char* data, int length, void* record);
// From every E-UTRA container of an uplink ueCapabilityInformation (channel
// type 1), in list order into the same record. 1 without decoding for
// another channel type; 0 for a set-up or decode failure; else 1.
int Sigvane_GetUE_CapabilityData(int channelType, const unsigned char* data, int length,
                                 void* record);

// The paging records of a PCCH message (channel type 6), at most 16: as
// m-TMSIs (a 65-byte record: the count, then one int32 per record, an IMSI
// record's slot untouched) or as whole 100-byte entries after an int32 count
// (a 1604-byte record). 1 without decoding for another channel type; 0 for a
// set-up or decode failure; else 1.
int Sigvane_LTE_GetPaging_Data(int channelType, const unsigned char* data, int length,
                               void* record);
int Sigvane_LTE_GetPagingRecord_Data(int channelType, const unsigned char* data, int length,
                                     void* record);

// The MBSFN area configuration of an MCCH message (channel type 7) into a
// 7568-byte record: up to 8 subframe allocations, up to 15 PMCHs of up to 29
// sessions each. Results as Sigvane_LTE_GetPaging_Data.
int Sigvane_LTE_GetMCCH_Data(int channelType, const unsigned char* data, int length, void* record);
// The UTRA system-information containers of a release's utra-FDD cell
// information (channel type 3): *kind the cellInfoList alternative (1 geran,
// 2 utra-FDD, 3 utra-TDD, 4 utra-TDD-r10); for each FDD cell, at index n =
// *count (not cleared: the caller sets it), its physCellId[n], its
// containerLength[n] and its octets appended to containers, then *count =
// n + 1. physCellId and containerLength take at least 16 entries and no more
// than 16 cells are stored; containers takes at least 65536 octets, and a
// container that does not fit in what is left is neither stored nor
// counted. 0 when the decoder cannot be set up, else 1 (also for another
// channel type or a failed decode, with nothing written).
int Sigvane_LTE_GetSystemInformationContainer(int channelType, const unsigned char* data,
                                              int length, int* kind, int* count, int* physCellId,
                                              unsigned* containerLength, unsigned char* containers);

// The system information blocks of types 2 to 9 and 13 of a SystemInformation
// message (channel type 5), each into its own record, whenever the message
// carries that type: 419, 109, 403, 23365, 1810, 1361, 5358, 56 and 340
// bytes. Each record's first int32 is set to 1 when its block was read. The
// SIB4 lists are appended to the entries the record holds (at most 64
// each); sib13 may be NULL, and SystemInformationBlockType13 is then passed
// over. 0 for another channel type, a set-up or decode failure; else 1,
// also when the message carries none of these blocks.
int Sigvane_GetSIB2Data(int channelType, const unsigned char* data, int length, void* sib2,
                        void* sib3, void* sib4, void* sib5, void* sib6, void* sib7, void* sib8,
                        void* sib9, void* sib13);

// The measurement configuration, mobility control, security and antenna
// settings of a reconfiguration (channel type 3): at most 20 entries per
// list into a 1953-byte record, the handover's security and the antenna into
// a 50-byte one. The neighbour-cell form also copies the report details, the
// quantity and gap settings and the cells of up to 32 E-UTRA measurement
// objects (32 cells each) into a 5314-byte record. 1 without decoding for
// another channel type; 0 for a set-up or decode failure; else 1, whatever
// the message.
int Sigvane_GetrrcConnectionReconfigurationData(int channelType, const unsigned char* data,
                                                int length, void* measRecord, void* securityRecord);
int Sigvane_GetrrcConnectionReconfigurationDataNeighborCell(int channelType,
                                                            const unsigned char* data, int length,
                                                            void* measRecord, void* securityRecord,
                                                            void* cellRecord);

// The dedicated radio configuration of a set-up or re-establishment
// (channel type 2) or of a reconfiguration (3): the physical-layer (304
// bytes), MAC (104), semi-persistent scheduling (100) and radio-bearer (6084:
// at most 32 released and 32 added data bearers, 2 signalling bearers)
// records. Results as the reconfiguration exports.
int Sigvane_GetrrcConnectionSetupRadioPHYConfigData(int channelType, const unsigned char* data,
                                                    int length, void* physicalRecord,
                                                    void* macRecord, void* spsRecord,
                                                    void* bearerRecord);
int Sigvane_GetRRC_RadioPHYConfig_Data(int channelType, const unsigned char* data, int length,
                                       void* physicalRecord, void* macRecord, void* spsRecord,
                                       void* bearerRecord);
// The TPC and sounding settings set up by a connection set-up (channel type
// 2) into a 96-byte record; for a reconfiguration (3) also the common
// settings of a handover target into a 60-byte record.
int Sigvane_GetrrcConnectionSetupTPCSoundRS(int channelType, const unsigned char* data, int length,
                                            void* tpcRecord);
int Sigvane_GetTPCSoundingRSData(int channelType, const unsigned char* data, int length,
                                 void* tpcRecord, void* commonRecord);
// Prints the 1x message of an enhanced CS fallback mobilityFromEUTRACommand
// (channel type 3) after the library's current text, handing state (twelve
// 16-bit slots the caller initialises) to the log parser, and stores in
// *count how many of the slots are not 0. *count is untouched for any other
// message.
int Sigvane_GetPilotPN(int channelType, const unsigned char* data, int length, int* count,
                       void* gcsnaPrintState);

// The dedicated antenna settings of a set-up or re-establishment (channel
// type 2) into a 28-byte record.
int Sigvane_GetrrcConnectionSetupData(int channelType, const unsigned char* data, int length,
                                      void* antennaRecord);
// The redirection target and release-9 UTRA-FDD cells of a connection
// release (channel type 3) into a 270-byte record; the idle-mode form also
// fills the reselection priorities into a 3487-byte record.
int Sigvane_GetrrcConnectionReleaseData(int channelType, const unsigned char* data, int length,
                                        void* redirectRecord);
int Sigvane_GetrrcConnectionReleaseData_IdleMode(int channelType, const unsigned char* data,
                                                 int length, void* redirectRecord,
                                                 void* idleRecord);

// The measurement report of an uplink message (channel type 1): the serving
// results, measId and the neighbours of the one reported technology (at
// most 8 per list) into a 920-byte record; 0 for another channel type, a
// set-up or a decode failure, else 1.
int Sigvane_GetHandoverMeasRepoData(int channelType, const unsigned char* data, int length,
                                    void* record);
// The cell global identities of up to 8 E-UTRA neighbours into a 168-byte
// record; results as Sigvane_GetHandoverMeasRepoData.
int Sigvane_GetHandoverMeasRepoCgiInfoData(int channelType, const unsigned char* data, int length,
                                           void* record);
// The octets as an uplink DCCH message: *measId of a measurement report. 1
// after a decode, 0 for a set-up or decode failure.
int Sigvane_LTE_MEASUREMENT_ID(const unsigned char* data, int length, int* measId);
// The serving results and the E-UTRA neighbours of a measurement report;
// the three arrays take at least 8 entries. *count is 0 first and then the
// number of neighbours. Results as Sigvane_LTE_MEASUREMENT_ID.
int Sigvane_LTE_MEASUREMENT_REPORT(const unsigned char* data, int length, int* rsrp, int* rsrq,
                                   int* count, int* pci, int* rsrpList, int* rsrqList);
// The release-10 serving-frequency results into a 288-byte record (up to
// 10 SCell and 10 best-neighbour entries). 1 after a decode, even a failed
// one; 0 when the decoder cannot be set up.
int Sigvane_LTE_MeasResultServFreq_R10(const unsigned char* data, int length, void* record);

// The exports below decode the octets as a downlink DCCH message and read a
// reconfiguration; they return 0 only when the decoder cannot be set up, 1
// otherwise (a failed decode writes nothing).
//
// *cleared = 0; carrier[measId - 1] and reportKind[measId - 1] (arrays of at
// least 32 ints) for measIds 1 to 32 of the message: -9999 where the object
// or report configuration is not described. `ignored` is not read.
int Sigvane_LTE_MEASUREMENT_OBJECTID(const unsigned char* data, int length, int* cleared,
                                     int* carrier, int ignored, int* reportKind);
// The E-UTRA and UTRA carriers and the UTRA cell-list kind per measId
// (arrays of at least 32 ints), the handover target's downlink carrier.
int Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA(const unsigned char* data, int length, int ignored,
                                                int* eutraCarrier, int* utraCarrier,
                                                int* utraCellListKind, int* targetFlag,
                                                short* targetDlCarrier, int* measIdFlag);
// The RLC mode and sequence-number lengths per logical channel (arrays of
// at least 100 ints).
int Sigvane_LTE_RLC_Info(const unsigned char* data, int length, int* rlcMode, int* ulSnLength,
                         int* dlSnLength);
// The release-10 secondary cells to add (a 100-byte record, at most 4) or
// release (20 bytes, at most 4), and the release-9 settings (15 bytes).
int Sigvane_LTE_CELLTOMODELIST_R10(const unsigned char* data, int length, void* record);
int Sigvane_LTE_SCellToReleaseList_R10(const unsigned char* data, int length, void* record);
int Sigvane_LTE_Config_R9(const unsigned char* data, int length, void* record);

#ifdef __cplusplus
}
#endif
