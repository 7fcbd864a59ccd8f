#pragma once
// The exports of libSigvane36413_R860.so, the S1AP decoder library. All of
// them use the C calling convention, are called by one thread at a time and
// never throw.

#ifdef __cplusplus
extern "C" {
#endif

// The text lives in the library's 100,000-byte buffer until the next text
// call. NULL only when the codec session cannot be set up.
const char* LTERRCSignaling(const unsigned char* pdu, int length, int* outLength, int nasMode,
                            int lteNasVersion);

// The message-kind code of the PDU and its values in record (at least
// S1AP_CHOSEN_RECORD_SIZE bytes, or NULL). 1, or 0 when the session cannot
// be set up.
#define S1AP_CHOSEN_RECORD_SIZE 410
int LTERRC_GetChosen(const unsigned char* pdu, int length, unsigned short* kindCode,
                     unsigned short* nasKind, int* nasRecord, int reserved1, int reserved2,
                     unsigned char* record);

void SetLTE_3GPP_Version(int first, int second, int third);

#ifdef __cplusplus
}
#endif
