#pragma once

// The host analysis suite's analyzer, model, parameter, record-set and work
// classes, as the desktop program, the front ends and the main-tree
// statistics library use them. Plain accessors come from
// hoststub/data/accessors.tab (the <class>_members.inc files); the rest is
// written in src/.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "hoststub/api.h"
#include "hoststub/cstring.h"

class CDaAnalyzer;
class CDaModel;
class CDaParam;
struct RsContext;  // the record-set library's context

// The Windows system-time record (16 bytes, eight 16-bit fields).
struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

enum eVelkParamSetType : int32_t { eVelkParamSetNone = 0 };

// A parameter's value-to-value mapping function.
using MappingFunction = double (*)(double);

// A point in time: the system-time record and the host's 64-bit time stamp,
// which is milliseconds since 1970-01-01 00:00:00 UTC.
class HOSTSTUB_CLASS CSystemTime {
 public:
  CSystemTime();
  CSystemTime(const SYSTEMTIME& time);
  CSystemTime(const SYSTEMTIME* time);
  CSystemTime(const uint64_t& stamp);
  CSystemTime(const uint64_t* stamp);
  // A decimal time-stamp text; the int says whether milliseconds count.
  CSystemTime(const char* stamp, int milliseconds);
  CSystemTime(const CSystemTime& other);
  CSystemTime& operator=(const CSystemTime& other);

  // The host's conversion from a time stamp to a system-time record.
  static void ToSystemTime(uint64_t stamp, SYSTEMTIME& time);

  void SetTimeStamp(const char* text);
  void GetTimeStamp(uint64_t& stamp);
  void GetTimeStamp(uint64_t* stamp);
  // Recomputes the stamp from the system-time record first when
  // `recompute` is non-zero.
  uint64_t GetTimeStamp(int recompute);
  void GetSystemtime(SYSTEMTIME& time) const;
  void GetSystemtime(SYSTEMTIME* time) const;
  // The stamp of the system-time record.
  uint64_t ToTimeStamp() const;
  void SetYear(int year);
  void SetSecond(int second);
  void SetMilliseconds(int milliseconds);
  void SetSendStatus(int status);  // does nothing, as in the host

 private:
  SYSTEMTIME m_SystemTime{};
  uint64_t m_TimeStamp = 0;
#include "CSystemTime_members.inc"
};

// One parameter of the analyzer's tree.
class HOSTSTUB_CLASS CDaParam {
 public:
  // A text is stored as given; null stores "<code>_<tag>", or "<code>"
  // when the tag is empty.
  void SetParamString(const char* text);
  void SetGubun(const char* text);
  // Stores the number as the tag.
  void SetSeq(int seq);
  // A hexadecimal text.
  void SetLogCode(const char* hex);
  CString GetMappingFunc_CHAR(int value) const;
  void SetMappingFunc_CHAR(int value, const char* text);
  int GetCountMappingFunc_CHAR() const;
  void AddRefLogAndSubCode(unsigned logCode, int subCode);
  // Walk the pairs in the order added; false past the last.
  bool GetFirstRefLogAndSubCode(unsigned& logCode, int& subCode);
  bool GetNextRefLogAndSubCode(unsigned& logCode, int& subCode);
  void AddRefCol(int column);
  // std::invalid_argument for an index outside the array.
  int GetRefCol(int index) const;
  const std::vector<int>& GetRefColArray() const;
  void SetDLGubun(int value);      // does nothing
  void SetGraphGubun(int value);   // does nothing
  void SetMapGubun(int value);     // does nothing
  void SetParentItem(void* item);  // does nothing

 private:
  std::map<int, CString> m_MappingChar;
  std::vector<std::pair<unsigned, int>> m_RefLogAndSubCodes;
  size_t m_RefLogCursor = 0;
  std::vector<int> m_RefCols;
#include "CDaParam_members.inc"
};

// A set of parameters that a work module processes.
class HOSTSTUB_CLASS CDaParamSet {
 public:
  void Add(CDaParam* param);
  int GetCount() const;
  // std::invalid_argument for an index outside the set.
  CDaParam* GetAt(int index) const;

 private:
  std::vector<CDaParam*> m_Params;
#include "CDaParamSet_members.inc"
};

// A list of named options, each with a value, and a mask of option bits.
class HOSTSTUB_CLASS CEnableArray {
 public:
  // Inserts into the value and enable arrays, then into the names; an index
  // past the end appends.
  void InsertAt(int index, const char* name, int value);
  void SetOption(unsigned bit);
  bool IsOption(unsigned bit) const;
  int GetCount() const;

 private:
  std::vector<int> m_Values;
  std::vector<BOOL> m_Enabled;
  std::vector<CString> m_Names;  // the base array
  unsigned m_Options = 0;
};

// One record of a record set; assignment copies nothing, as in the host.
class HOSTSTUB_CLASS CRecordDat {
 public:
  CRecordDat() = default;
  CRecordDat(const CRecordDat&) = default;
  CRecordDat& operator=(const CRecordDat& other);
  CRecordDat& operator=(CRecordDat&& other) noexcept;
};

// The analyzer: options of one analysis and its main parameter tree.
class HOSTSTUB_CLASS CDaAnalyzer {
 public:
  // The parameter of a code in the main tree, or null. The name is not
  // looked at.
  CDaParam* GetParam(unsigned code, const char* name);
  // Inserts a copy into the main tree; a parameter of the same code and tag
  // is replaced, so derived parameters (tagged by their sequence) sit beside
  // their base. Journalled.
  bool AddParam(CDaParam param, bool notify);

  int Get5GNR_SS_SCellNum() const;  // 1, whatever was stored
  CString GetServerName() const;
  // Copied into a 64-byte array, cut to fit.
  void SetServerName(const char* name);
  std::vector<int> GetTestCaseResult() const;
  void SetTestCaseResult(int result);  // appends
  uint32_t* GetPNColor();
  std::deque<CDaParam>* GetMainTreeAry();
  bool IsDebug() const;  // always false

 private:
  char m_ServerName[64] = {};
  std::vector<int> m_TestCaseResults;
  uint32_t m_PNColor[16] = {};
  std::deque<CDaParam> m_MainTree;
#include "CDaAnalyzer_members.inc"
};

// A parsed model: its folder of record-set files and tree state.
class HOSTSTUB_CLASS CDaModel {
 public:
  // The model folder; the name is not looked at.
  CString GetModelPath(const char* name) const;
  CEnableArray* GetEnableArray();
  CEnableArray* GetPostprocessArray();
  void ExpandTreeItem(unsigned item);
  void CollapseTreeItem(unsigned item);
  void AddVirtualTreeItem(unsigned item);
  std::set<unsigned>* GetExpandItemSet();
  std::set<unsigned>* GetVirtualItemSet();
  // The analyzer's sampling interval; 0 without an analyzer.
  int GetWCDMATimeInterval() const;
  void SetAnalyzer(CDaAnalyzer* analyzer);
  int GetCallType() const;         // always 1
  int GetCallType(int) const;      // always 1
  bool IsSimpleLogFormat() const;  // always false

 private:
  CEnableArray m_EnableArray;
  CEnableArray m_PostprocessArray;
  std::set<unsigned> m_ExpandItems;
  std::set<unsigned> m_VirtualItems;
  CDaAnalyzer* m_pAnalyzer = nullptr;
#include "CDaModel_members.inc"
};

// The parameter collection of an analyzer.
class HOSTSTUB_CLASS CDaParams {
 public:
  CDaParams();
  CDaParams(const CDaParams& other);
  CDaParams& operator=(const CDaParams& other);
  void SetAnalyzer(CDaAnalyzer* analyzer);
  CDaAnalyzer* GetAnalyzer() const;

 private:
  CDaAnalyzer* m_pAnalyzer = nullptr;
};

// A result record set. Every call is written to the journal; what is written
// is kept per (folder, name) for the life of the process, so that opening
// the same record set again with mode 1 reads its sub-values back.
class HOSTSTUB_CLASS CDaRecordSet {
 public:
  enum { kOpenRead = 1, kOpenCreate = 2 };
  CDaRecordSet();
  ~CDaRecordSet();
  CDaRecordSet(const CDaRecordSet&) = delete;
  CDaRecordSet& operator=(const CDaRecordSet&) = delete;

  static std::shared_ptr<CDaRecordSet> MakeShared();
  // Whether rows are kept (the default); benchmarks that only measure their
  // callers turn it off. Fields and sub-values are always kept.
  static void SetKeepRows(bool keep);

  bool IsOpen() const;
  void AppendField(const char* name, int type, int size, int decimals);
  void SetRound(short factor, double offset);
  // Mode 2 creates (replacing what was kept), mode 1 opens what was kept;
  // false for another mode, an empty name, or mode 1 of nothing kept.
  bool Open(const char* folder, const char* name, int mode);
  void SetFileMergeCount(int count);
  void SetSubTotal(int subTotal);
  void SetVersion(double version);
  void AddNew(uint16_t tag);
  void PutValue(int column, int64_t value);
  void PutValue(int column, double value);
  void PutValue(int column, const char* text, int length);
  void PutSubValue(int kind, int column, double value, int row);
  void PutSubValue2(int kind, int column, double value, int row);
  // Leaves `value` as it is when nothing was stored for (kind, column).
  void GetSubValue(int kind, int column, double& value, int row) const;
  void Close();

  operator RsContext*() const;
  bool IsNewMergeModel() const;
  void SetCheckNewMergeModel(bool value);
  void SetAbnormalExit(bool value);
  void AddRefCol(int column);
  // std::invalid_argument for an index outside the array.
  int GetRefCol(int index) const;
  const std::vector<int>& GetRefColArray() const;
  std::vector<CString>* GetLegendInfoList();
  int GetTotalRowCnt() const;

  struct Store;  // what one (folder, name) holds

 private:
  struct PendingField {
    CString name;
    int type, size, decimals;
  };
  std::shared_ptr<Store> m_pStore;
  std::vector<PendingField> m_PendingFields;
  short m_RoundFactor = 1;
  double m_RoundOffset = 0;
  int m_FileMergeCount = 0;
  int m_SubTotal = 0;
  double m_Version = 0;
  CString m_Folder;
  CString m_Name;
  RsContext* m_pContext = nullptr;
  bool m_NewMergeModel = false;
  bool m_AbnormalExit = false;
  std::vector<int> m_RefCols;
  std::vector<CString> m_LegendInfo;
  int m_TotalRowCnt = 0;
#include "CDaRecordSet_members.inc"
};

// The host work module that owns the main-tree manager.
class HOSTSTUB_CLASS CWorkParameter {
 public:
  CWorkParameter();
  virtual ~CWorkParameter();

  // The two operations that bind the analyzer and the model.
  virtual void SetAnalyzer(CDaAnalyzer** analyzer);
  virtual void SetModel(CDaModel** model);

  // factor = (short)(10^digits + 0.5), offset = 0.5 / factor.
  void SetRound(short digits);
  void SetRound(short factor, double offset);
  short GetRoundFactor() const;
  double GetRoundOffset() const;

  // sum / count; `result` is left as it is when count is not positive.
  BOOL CalcAverage(double sum, double count, double& result, int flag);
  // The population standard deviation; `result` is left as it is when count
  // is not positive.
  BOOL CalcStdev(double sum, double sumOfSquares, double count, double& result, int flag);

 protected:
  CDaAnalyzer** m_ppAnalyzer = nullptr;
  CDaModel** m_ppModel = nullptr;
  short m_RoundFactor = 1;
  double m_RoundOffset = 0.5;
#include "CWorkParameter_members.inc"
};

// The host's packed pre-header of a log record: the record tag (16-bit) at
// byte 4 and the time stamp (unsigned 64-bit) at byte 6, little-endian. It is
// read through explicit offsets, never by casting.
struct HOSTSTUB_CLASS sPreHead {
  static constexpr size_t kSize = 14;
  unsigned char bytes[kSize];

  uint16_t RecordTag() const;
  uint64_t TimeStamp() const;
  void SetRecordTag(uint16_t tag);
  void SetTimeStamp(uint64_t stamp);
};
static_assert(sizeof(sPreHead) == sPreHead::kSize);
