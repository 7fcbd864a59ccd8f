/*
 * Keeps in memory the times, parameters, option lists, analyzer and model state that the host
 * classes expose. CSystemTime holds a moment twice, as calendar fields and as a stamp, and
 * converts between them by counting days; its setters change one side only. Parameters are filled
 * through their setters, then copied by CDaAnalyzer::AddParam into the main tree, where GetParam
 * finds them by code. Parameter sets, models and CDaParams hold plain pointers to objects that
 * live elsewhere, so those must outlive their use here.
 */
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "hoststub/host.h"
#include "journal.h"

// ---- CSystemTime ----

namespace {

uint64_t ParseStamp(const char* text) {
  if (text == nullptr) return 0;
  return std::strtoull(text, nullptr, 10);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, so that a leap day falls at
  // the year's end and needs no special case.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 2000-03-01 the era is 5 and doe is
  // 0, giving 730485 - 719468 = 11017.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

CSystemTime::CSystemTime() = default;
CSystemTime::CSystemTime(const SYSTEMTIME& time) : m_SystemTime(time) {
  m_TimeStamp = ToTimeStamp();
}
CSystemTime::CSystemTime(const SYSTEMTIME* time) {
  if (time != nullptr) {
    m_SystemTime = *time;
    m_TimeStamp = ToTimeStamp();
  }
}
CSystemTime::CSystemTime(const uint64_t& stamp) : m_TimeStamp(stamp) {
  ToSystemTime(stamp, m_SystemTime);
}
CSystemTime::CSystemTime(const uint64_t* stamp) {
  if (stamp != nullptr) {
    m_TimeStamp = *stamp;
    ToSystemTime(m_TimeStamp, m_SystemTime);
  }
}
CSystemTime::CSystemTime(const char* stamp, int milliseconds) {
  // The flag is only stored here; the text is read as milliseconds whichever value it has.
  m_Milliseconds = milliseconds != 0;
  SetTimeStamp(stamp);
  ToSystemTime(m_TimeStamp, m_SystemTime);
}
CSystemTime::CSystemTime(const CSystemTime& other) = default;
CSystemTime& CSystemTime::operator=(const CSystemTime& other) = default;

// Runs DaysFromCivil backwards and adds the time of day, with the year again starting in March.
// Day 11016 gives z 730484, era 4 and doe 146096, then yoe 399, doy 365 and mp 11, which is
// 2000-02-29.
void CSystemTime::ToSystemTime(uint64_t stamp, SYSTEMTIME& time) {
  const int64_t ms = static_cast<int64_t>(stamp % 1000);
  int64_t seconds = static_cast<int64_t>(stamp / 1000);
  int64_t days = seconds / 86400;
  seconds %= 86400;
  // Civil date from days (proleptic Gregorian calendar).
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far so that dividing by 365 gives the year; without the last
  // term, the era's final day would come out as year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  time.wYear = static_cast<uint16_t>(y);
  time.wMonth = static_cast<uint16_t>(m);
  time.wDay = static_cast<uint16_t>(d);
  time.wDayOfWeek = static_cast<uint16_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
  time.wHour = static_cast<uint16_t>(seconds / 3600);
  time.wMinute = static_cast<uint16_t>(seconds / 60 % 60);
  time.wSecond = static_cast<uint16_t>(seconds % 60);
  time.wMilliseconds = static_cast<uint16_t>(ms);
}

// Only the stamp changes. The calendar fields keep their old values, and GetTimeStamp with a
// non-zero argument would then put their stamp back.
void CSystemTime::SetTimeStamp(const char* text) {
  m_TimeStamp = ParseStamp(text);
}
void CSystemTime::GetTimeStamp(uint64_t& stamp) {
  stamp = m_TimeStamp;
}
void CSystemTime::GetTimeStamp(uint64_t* stamp) {
  if (stamp != nullptr) *stamp = m_TimeStamp;
}
uint64_t CSystemTime::GetTimeStamp(int recompute) {
  if (recompute != 0) m_TimeStamp = ToTimeStamp();
  return m_TimeStamp;
}
void CSystemTime::GetSystemtime(SYSTEMTIME& time) const {
  time = m_SystemTime;
}
void CSystemTime::GetSystemtime(SYSTEMTIME* time) const {
  if (time != nullptr) *time = m_SystemTime;
}
uint64_t CSystemTime::ToTimeStamp() const {
  const SYSTEMTIME& t = m_SystemTime;
  // For the day, only 0 is rejected; one past the month's end runs on, so 30 February 2000 counts
  // as 1 March.
  if (t.wYear < 1970 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return 0;
  const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  const int64_t seconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
  return static_cast<uint64_t>(seconds) * 1000 + t.wMilliseconds;
}
// This and the two setters below change the calendar fields only; the stamp follows at the next
// GetTimeStamp with a non-zero argument.
void CSystemTime::SetYear(int year) {
  m_SystemTime.wYear = static_cast<uint16_t>(year);
}
void CSystemTime::SetSecond(int second) {
  m_SystemTime.wSecond = static_cast<uint16_t>(second);
}
void CSystemTime::SetMilliseconds(int milliseconds) {
  m_SystemTime.wMilliseconds = static_cast<uint16_t>(milliseconds);
}
void CSystemTime::SetSendStatus(int) {}

// ---- CDaParam ----

void CDaParam::SetParamString(const char* text) {
  // Null builds the text from the code and tag as they are now, so set those first: code 12 and
  // tag "3" give "12_3". Changing them later does not update it.
  if (text != nullptr) {
    m_ParamString = text;
  } else if (!m_ParamTag.IsEmpty()) {
    m_ParamString.Format("%u_%s", m_ParamCode, m_ParamTag.GetString());
  } else {
    m_ParamString.Format("%u", m_ParamCode);
  }
}

void CDaParam::SetGubun(const char* text) {
  if (text != nullptr) {
    m_Gubun = text;
  } else if (!m_ParamTag.IsEmpty()) {
    m_Gubun.Format("%u_%s", m_ParamCode, m_ParamTag.GetString());
  } else {
    m_Gubun.Format("%u", m_ParamCode);
  }
}

void CDaParam::SetSeq(int seq) {
  m_ParamTag.Format("%d", seq);
}

// An 0x prefix is optional: "1F" and "0x1F" both give 31. Null or text with no hexadecimal number
// gives 0.
void CDaParam::SetLogCode(const char* hex) {
  m_LogCode = hex != nullptr ? static_cast<unsigned>(std::strtoul(hex, nullptr, 16)) : 0;
}

CString CDaParam::GetMappingFunc_CHAR(int value) const {
  // Uses find, not [], so asking for an unmapped value adds no entry to the count.
  auto it = m_MappingChar.find(value);
  return it == m_MappingChar.end() ? CString() : it->second;
}
void CDaParam::SetMappingFunc_CHAR(int value, const char* text) {
  m_MappingChar[value] = text;
}
int CDaParam::GetCountMappingFunc_CHAR() const {
  return static_cast<int>(m_MappingChar.size());
}

void CDaParam::AddRefLogAndSubCode(unsigned logCode, int subCode) {
  m_RefLogAndSubCodes.emplace_back(logCode, subCode);
}
// The parameter has a single cursor, so a second walk started inside the first disturbs it.
bool CDaParam::GetFirstRefLogAndSubCode(unsigned& logCode, int& subCode) {
  m_RefLogCursor = 0;
  return GetNextRefLogAndSubCode(logCode, subCode);
}
bool CDaParam::GetNextRefLogAndSubCode(unsigned& logCode, int& subCode) {
  if (m_RefLogCursor >= m_RefLogAndSubCodes.size()) return false;
  logCode = m_RefLogAndSubCodes[m_RefLogCursor].first;
  subCode = m_RefLogAndSubCodes[m_RefLogCursor].second;
  ++m_RefLogCursor;
  return true;
}

void CDaParam::AddRefCol(int column) {
  m_RefCols.push_back(column);
}
int CDaParam::GetRefCol(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_RefCols.size()) {
    throw std::invalid_argument("CDaParam::GetRefCol: index outside the array");
  }
  return m_RefCols[static_cast<size_t>(index)];
}
const std::vector<int>& CDaParam::GetRefColArray() const {
  return m_RefCols;
}
void CDaParam::SetDLGubun(int) {}
void CDaParam::SetGraphGubun(int) {}
void CDaParam::SetMapGubun(int) {}
void CDaParam::SetParentItem(void*) {}

// ---- CDaParamSet ----

void CDaParamSet::Add(CDaParam* param) {
  m_Params.push_back(param);
}
int CDaParamSet::GetCount() const {
  return static_cast<int>(m_Params.size());
}
CDaParam* CDaParamSet::GetAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Params.size()) {
    throw std::invalid_argument("CDaParamSet::GetAt: index outside the set");
  }
  return m_Params[static_cast<size_t>(index)];
}

// ---- CEnableArray ----

void CEnableArray::InsertAt(int index, const char* name, int value) {
  // Worked out once, before the inserts, so the three arrays stay in step: with 2 options, index 9
  // becomes 2 in each, and a negative index becomes 0. A new option starts enabled.
  const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), m_Names.size());
  m_Values.insert(m_Values.begin() + static_cast<std::ptrdiff_t>(at), value);
  m_Enabled.insert(m_Enabled.begin() + static_cast<std::ptrdiff_t>(at), TRUE);
  m_Names.insert(m_Names.begin() + static_cast<std::ptrdiff_t>(at), CString(name));
}
void CEnableArray::SetOption(unsigned bit) {
  m_Options |= bit;
}
bool CEnableArray::IsOption(unsigned bit) const {
  // With several bits asked for, one in common is enough: options 5 and mask 6 share the bit of
  // value 4, so the answer is true.
  return (m_Options & bit) != 0;
}
int CEnableArray::GetCount() const {
  return static_cast<int>(m_Names.size());
}

// ---- CRecordDat ----

CRecordDat& CRecordDat::operator=(const CRecordDat&) {
  return *this;
}
CRecordDat& CRecordDat::operator=(CRecordDat&&) noexcept {
  return *this;
}

// ---- CDaAnalyzer ----

CDaParam* CDaAnalyzer::GetParam(unsigned code, const char*) {
  // The tag is ignored, so among parameters of one code the earliest in the tree is returned.
  for (CDaParam& param : m_MainTree) {
    if (param.GetParamCode() == code) return &param;
  }
  return nullptr;
}

bool CDaAnalyzer::AddParam(CDaParam param, bool notify) {
  // Must come before the loop, which may move `param` away. `notify` goes into the journal and has
  // no other effect.
  hoststub::JournalLine("CDaAnalyzer::AddParam")
      .Number(param.GetParamCode())
      .Text(param.GetParamTag())
      .Text(param.GetParamName())
      .Text(param.GetParamString())
      .Text(param.GetRSName())
      .Text(param.GetColName())
      .Number(notify ? 1 : 0);
  for (CDaParam& existing : m_MainTree) {
    if (existing.GetParamCode() == param.GetParamCode() &&
        existing.GetParamTag() == param.GetParamTag()) {
      // Assigned in place, so the entry keeps its position in the tree, and pointers from GetParam
      // stay valid and show the new contents.
      existing = std::move(param);
      return true;
    }
  }
  m_MainTree.push_back(std::move(param));
  return true;
}

int CDaAnalyzer::Get5GNR_SS_SCellNum() const {
  return 1;
}
CString CDaAnalyzer::GetServerName() const {
  return CString(m_ServerName, static_cast<int>(strnlen(m_ServerName, sizeof m_ServerName)));
}
void CDaAnalyzer::SetServerName(const char* name) {
  // Clearing all 64 bytes first and copying at most 63 keeps a closing zero: a 70-byte name is cut
  // to its first 63 bytes.
  std::memset(m_ServerName, 0, sizeof m_ServerName);
  if (name != nullptr) std::strncpy(m_ServerName, name, sizeof m_ServerName - 1);
}
std::vector<int> CDaAnalyzer::GetTestCaseResult() const {
  return m_TestCaseResults;
}
void CDaAnalyzer::SetTestCaseResult(int result) {
  m_TestCaseResults.push_back(result);
}
uint32_t* CDaAnalyzer::GetPNColor() {
  return m_PNColor;
}
// Gives out the live tree: changes made through it skip the journal and the code-and-tag check in
// AddParam.
std::deque<CDaParam>* CDaAnalyzer::GetMainTreeAry() {
  return &m_MainTree;
}
bool CDaAnalyzer::IsDebug() const {
  return false;
}

// ---- CDaModel ----

CString CDaModel::GetModelPath(const char*) const {
  return m_ModelPath;
}
CEnableArray* CDaModel::GetEnableArray() {
  return &m_EnableArray;
}
CEnableArray* CDaModel::GetPostprocessArray() {
  return &m_PostprocessArray;
}
void CDaModel::ExpandTreeItem(unsigned item) {
  m_ExpandItems.insert(item);
}
void CDaModel::CollapseTreeItem(unsigned item) {
  m_ExpandItems.erase(item);
}
void CDaModel::AddVirtualTreeItem(unsigned item) {
  m_VirtualItems.insert(item);
}
std::set<unsigned>* CDaModel::GetExpandItemSet() {
  return &m_ExpandItems;
}
std::set<unsigned>* CDaModel::GetVirtualItemSet() {
  return &m_VirtualItems;
}
int CDaModel::GetWCDMATimeInterval() const {
  // Asked afresh on each call, so a later change in the analyzer shows.
  return m_pAnalyzer != nullptr ? m_pAnalyzer->GetSamplingInterval() : 0;
}
void CDaModel::SetAnalyzer(CDaAnalyzer* analyzer) {
  m_pAnalyzer = analyzer;
}
int CDaModel::GetCallType() const {
  return 1;
}
int CDaModel::GetCallType(int) const {
  return 1;
}
bool CDaModel::IsSimpleLogFormat() const {
  return false;
}

// ---- CDaParams ----

CDaParams::CDaParams() = default;
// A copy points at the same analyzer; the analyzer itself is not copied.
CDaParams::CDaParams(const CDaParams& other) = default;
CDaParams& CDaParams::operator=(const CDaParams& other) = default;
void CDaParams::SetAnalyzer(CDaAnalyzer* analyzer) {
  m_pAnalyzer = analyzer;
}
CDaAnalyzer* CDaParams::GetAnalyzer() const {
  return m_pAnalyzer;
}
